import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './app.css';
import './workbench.css';
import { createServices } from './services';

const services = createServices();
// Reachable from the window for scripting the app (end-to-end tests drive it this way).
Object.assign(window, { __QUORVANE_CLIENT__: services.client, __QUORVANE_APP__: services });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App services={services} />
  </StrictMode>,
);
