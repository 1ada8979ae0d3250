import { useEffect, useState } from 'react';
import { MainWindow } from './MainWindow';
import { createServices, ServicesContext, useServices, useWorkspaceState, type Services } from './services';
import { WelcomeScreen } from './WelcomeScreen';
import { ThemeContext } from '../theme/context';
import { installKeyListener } from '../commands/key-listener';

/** The window's root: loading, first run, or the main window. */
export function App({ services: given }: { services?: Services }) {
  const [services] = useState(() => given ?? createServices());
  useEffect(() => {
    if (!services.workspaces.get().ready) services.workspaces.start();
  }, [services]);
  useEffect(() => installKeyListener(window, services.keymap), [services]);
  return (
    <ServicesContext.Provider value={services}>
      <ThemeContext.Provider value={services.theme}>
        <Screens />
      </ThemeContext.Provider>
    </ServicesContext.Provider>
  );
}

function Screens() {
  const { workspace, client } = useServices();
  const { ready, needsSetup } = useWorkspaceState();
  // Folders and files handed over from outside ("quorvane PATH", "Open with"), at start and later, one after another.
  useEffect(() => {
    if (!ready) return;
    let queue = Promise.resolve();
    const take = () => {
      queue = queue.then(async () => {
        let opened: Awaited<ReturnType<typeof client.takeOpenedPaths>> = [];
        try {
          opened = await client.takeOpenedPaths();
        } catch {
          return;
        }
        for (const path of opened) await workspace.openFromOutside(path);
      });
    };
    take();
    return client.onOpenRequested(take);
  }, [ready, client, workspace]);
  // First run begun again: the next set-up starts the session afresh.
  useEffect(() => {
    if (needsSetup) workspace.reset();
  }, [needsSetup, workspace]);
  if (!ready) return <LoadingScreen />;
  if (needsSetup) return <WelcomeScreen />;
  return <MainWindow />;
}

export function LoadingScreen() {
  return (
    <div className="loading-screen" role="status">
      Loading…
    </div>
  );
}
