import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppApi } from './core/api';
import { watchCollection } from './core/lifecycle';
import { applySettings, waitForBinding } from './core/startup';
import { AppStore } from './core/store';
import { installSubscriptions } from './core/subscriptions';
import { App } from './frame/App';
import { installUpdateListener } from './frame/update';
import { LanguageStore } from './i18n';
import './frame/theme.css';

// Each area puts its views, dialogs and panels into the frame from its own register module.
import.meta.glob('./*/register.{ts,tsx}', { eager: true });

/** The interface re-mounts on a language change: view-local state goes, store contents stay. */
function Root() {
  const lang = LanguageStore((s) => s.lang);
  return <App key={lang} />;
}

async function start() {
  await waitForBinding();
  await applySettings(AppApi);
  installSubscriptions(AppStore, AppApi);
  installUpdateListener(AppApi);
  watchCollection(AppStore);
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

void start();
