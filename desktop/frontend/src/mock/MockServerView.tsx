// The mock server: start and stop it, the routes it serves from saved examples and the requests
// it answered.

import { Copy, Play, Square } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useApp } from '../core/store';
import { t, tp, tw } from '../i18n';
import { formatTime } from '../i18n/format';
import { copyText } from '../frame/clipboard';
import { Button, CountBadge, Field } from '../frame/controls';
import { EnvironmentField, ToolHeader } from '../runner/controls';
import type { ViewProps } from '../frame/registry';
import { useRun } from '../runner/store';
import type { Route } from '../runner/types';
import '../runner/views.css';
import './mock.css';

export const DEFAULT_PORT = 4010;

/** The port of a running server's address, else the default. */
export function portOf(url: string | undefined): number {
  const match = /:(\d+)(?:\/|$)/.exec(url?.replace(/^[a-z]+:\/\//i, '') ?? '');
  return match ? Number(match[1]) : DEFAULT_PORT;
}

function RouteRow({ route }: { route: Route }) {
  const openRequest = useApp((s) => s.openRequest);
  const examples = route.examples ?? [];
  return (
    <button type="button" className="mock-route" data-path={route.relPath} title={t('Открыть запрос')} onClick={() => void openRequest(route.relPath)}>
      <span className={`mock-method req-badge req-${route.type === 'websocket' ? 'websocket' : route.method.toLowerCase()}`}>
        {route.type === 'websocket' ? 'WS' : route.method}
      </span>
      <span className="mock-path mono">{route.path}</span>
      <span className="mock-examples">
        {tp(examples.length, '{n} пример|{n} примера|{n} примеров')}
        {examples.length > 0 && <span className="mono"> · {examples.map((e) => e.status).join(', ')}</span>}
      </span>
    </button>
  );
}

export function MockServerView(_: ViewProps<'mock'>) {
  const mock = useRun((s) => s.mock);
  const mockEnv = useRun((s) => s.mockEnv);
  const hits = useRun((s) => s.hits);
  const mockStart = useRun((s) => s.mockStart);
  const mockStop = useRun((s) => s.mockStop);
  const mockRefresh = useRun((s) => s.mockRefresh);
  const clearHits = useRun((s) => s.clearHits);
  const activeEnv = useApp((s) => s.info?.activeEnv ?? '');
  const toast = useApp((s) => s.toast);
  const fail = useApp((s) => s.fail);
  const running = !!mock?.running;
  const [port, setPort] = useState(() => String(running ? portOf(mock?.url) : DEFAULT_PORT));
  const [env, setEnv] = useState(() => (running ? mockEnv : activeEnv));
  const routes = mock?.routes ?? [];
  const portNumber = Number(port);

  // While stopped, the route list previews what the chosen environment would serve.
  useEffect(() => {
    if (!running) void mockRefresh(env);
    // Only a change of the environment asks again; starting and stopping answer with routes.
  }, [env]);

  return (
    <div className="tool-view mock-view">
      <ToolHeader>
        <h2 className="tool-title">{t('Мок-сервер')}</h2>
        <div className="tool-explain">
          {t('Отдаёт сохранённые примеры ответов. Маршруты строятся из адресов запросов, {{id}} и :id — любой сегмент пути.')}
        </div>
      </ToolHeader>
      <div className="tool-body mock-body">
        <div className="tool-form">
          <label className="tool-field">
            <span className="tool-label">{t('Порт')}</span>
            <Field type="number" min={1} max={65535} height={28} value={port} disabled={running} onChange={(e) => setPort(e.target.value)} />
          </label>
          <EnvironmentField value={env} disabled={running} onChange={setEnv} label={t('Окружение (для {{baseUrl}} в адресах)')} className="mock-env" />
          <div className="mock-actions">
            {running ? (
              <>
                <Button variant="danger" icon={<Square size={13} />} onClick={() => void mockStop()}>
                  {t('Остановить')}
                </Button>
                <Button
                  icon={<Copy size={13} />}
                  className="mono"
                  title={t('Скопировать адрес')}
                  onClick={() => void copyText(mock!.url).then(() => toast(t('Адрес скопирован')), fail)}
                >
                  {mock!.url}
                </Button>
              </>
            ) : (
              <Button
                variant="primary"
                icon={<Play size={13} />}
                disabled={routes.length === 0 || port.trim() === '' || !Number.isInteger(portNumber)}
                title={routes.length === 0 ? t('Сначала добавьте примеры ответов') : undefined}
                onClick={() => void mockStart(portNumber, env)}
              >
                {t('Запустить')}
              </Button>
            )}
          </div>
        </div>
        <div className="mock-columns">
          <section className="mock-column">
            <div className="tool-heading">
              {t('Маршруты')} <CountBadge count={routes.length} />
            </div>
            {routes.length === 0 ? (
              <div className="mock-empty">{t('Нет примеров. Отправьте запрос и нажмите «В примеры» в панели ответа — пример появится в дереве под запросом.')}</div>
            ) : (
              <div className="mock-list">
                {routes.map((route, i) => (
                  <RouteRow key={`${route.method} ${route.path} ${i}`} route={route} />
                ))}
              </div>
            )}
            <div className="tool-hint mock-footer">
              {tw('Выбор примера: {header} или {status}. Задержка: {delay}.', {
                header: <code key="h">{t('X-Mock-Example: имя')}</code>,
                status: <code key="s">?__status=404</code>,
                delay: <code key="d">?__delay=500ms</code>,
              })}
            </div>
          </section>
          <section className="mock-column">
            <div className="tool-heading">
              {t('Обращения')} <CountBadge count={hits.length} />
              {hits.length > 0 && (
                <Button variant="ghost" height={24} className="mock-clear" onClick={clearHits}>
                  {t('Очистить')}
                </Button>
              )}
            </div>
            {hits.length === 0 ? (
              <div className="mock-empty">{running ? t('Ждём запросов…') : t('Сервер не запущен.')}</div>
            ) : (
              <div className="mock-list">
                {hits.map((hit, i) => (
                  <div key={hits.length - i} className="mock-hit">
                    <span className="mock-time mono">{formatTime(hit.time)}</span>
                    <span className={`mock-method req-badge req-${hit.method.toLowerCase()}`}>{hit.method}</span>
                    <span className="mock-path mono">{hit.path}</span>
                    <span className={`mock-status mono${hit.status >= 400 ? ' text-bad' : ''}`}>{hit.status}</span>
                    <span className="mock-example">{hit.example ?? ''}</span>
                  </div>
                ))}
              </div>
            )}
          </section>
        </div>
      </div>
    </div>
  );
}
