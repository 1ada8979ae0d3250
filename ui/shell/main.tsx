import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './app.css';
import { coreClient } from '../core-client';

// Reachable from the window for scripting the app (end-to-end tests drive it this way).
(window as unknown as { __QUORVANE_CLIENT__: typeof coreClient }).__QUORVANE_CLIENT__ = coreClient;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
