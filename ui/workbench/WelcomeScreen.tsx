import { messageOf } from '../base/failure';
import { FolderOpen } from 'lucide-react';
import { useEffect, useState } from 'react';
import { createWorkspace } from '../store/workspaces';
import { BrandMark } from '../views/BrandMark';
import { useServices } from './services';
import { ensureWelcomeNote, WELCOME_SESSION } from './welcome-note';


/** First run: name the workspace, choose its folder, get the Welcome note. */
export function WelcomeScreen() {
  const { client, workspaces } = useServices();
  const desktop = client.isDesktop();
  const [name, setName] = useState('My notes');
  const [location, setLocation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (desktop) return;
    client.getVaultPath().then(
      (path) => setLocation(path || 'vault'),
      () => setLocation('vault'),
    );
  }, [client, desktop]);

  const canStart = name.trim() !== '' && location.trim() !== '' && !busy;

  const chooseFolder = async () => {
    setError(null);
    try {
      const chosen = await client.pickVaultFolder();
      if (chosen) setLocation(chosen);
    } catch {
      // cancelled or failed: the location stays
    }
  };

  const chooseDefaultFolder = async () => {
    setError(null);
    try {
      setLocation(await client.getVaultPath());
    } catch (failure) {
      setError(messageOf(failure, 'Could not resolve default location'));
    }
  };

  const getStarted = async () => {
    const trimmedName = name.trim();
    const trimmedLocation = location.trim();
    if (!trimmedName || !trimmedLocation || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (desktop) await client.setVaultPath(trimmedLocation);
      const { created } = await ensureWelcomeNote(client);
      const record = createWorkspace(trimmedName, trimmedLocation);
      if (created) record.session = { ...WELCOME_SESSION, tabs: [...WELCOME_SESSION.tabs] };
      workspaces.completeSetup(record);
    } catch (failure) {
      setError(messageOf(failure, 'Could not create workspace'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="welcome-screen">
      <form
        className="welcome-card"
        onSubmit={(event) => {
          event.preventDefault();
          void getStarted();
        }}
      >
        <BrandMark size={40} />
        <h1 className="welcome-heading">Welcome to Quorvane</h1>
        <p className="welcome-lead">
          Name your workspace and choose where your notes are stored. You can add more workspaces later.
        </p>
        <label className="field-label" htmlFor="workspace-name">
          Workspace name
        </label>
        <input
          id="workspace-name"
          className="text-field"
          placeholder="My notes"
          autoFocus
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <span className="field-label">Vault location</span>
        {desktop ? (
          <>
            <div className="location-box" data-testid="vault-location">
              {location || 'No folder selected yet'}
            </div>
            <div className="welcome-buttons">
              <button type="button" className="button" onClick={() => void chooseFolder()}>
                <FolderOpen size={14} aria-hidden="true" /> Choose folder…
              </button>
              <button type="button" className="button" onClick={() => void chooseDefaultFolder()}>
                Use default location
              </button>
            </div>
          </>
        ) : (
          <p className="welcome-browser-note">
            Browser dev mode uses the <code>vault/</code> folder in this project. Use the desktop app to pick a custom
            folder on your Mac.
          </p>
        )}
        {error && <p className="error-text">{error}</p>}
        <button type="submit" className="button button-primary welcome-start" disabled={!canStart}>
          {busy ? 'Setting up…' : 'Get started'}
        </button>
      </form>
    </div>
  );
}
