import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// Placeholder page until the interface lands: it shows that the built files are served.
function Placeholder() {
  return <div id="placeholder">Corvane</div>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
