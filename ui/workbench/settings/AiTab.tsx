import { messageOf } from '../../base/failure';
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { AiModelOption, AiProvider } from '../../core-client/types';
import { isBlankKey, keyPlaceholder, loadFailureText, modelAfterListing, modelPickerView } from '../../ai/model/model-picker';
import { AI_PROVIDERS, modelFieldFor, modelForProvider, type AiConfig } from '../../ai/model/ai-config';
import { Switch } from '../../widgets/Switch';
import { Section } from './Section';
import { useServices } from '../services';
import './ai-tab.css';

/** Waits this long after the last change before listing models, so typing a key does not list on every keystroke. */
const LIST_DELAY_MS = 400;


export function AiTab() {
  const { aiConfig, notices } = useServices();
  const config = useSyncExternalStore(aiConfig.subscribe, aiConfig.get);
  // Every change applies and saves at once; a keyring write that fails is shown rather than lost.
  const change = (changes: Partial<AiConfig>) => {
    aiConfig.update(changes).catch((error: unknown) => {
      notices.show(messageOf(error, 'Could not save the AI settings'));
    });
  };
  const on = config.provider !== 'off';
  return (
    <Section
      title="Vault AI"
      description="Bring your own API key. It is kept in this machine's keyring (the system credential store), never in your vault or on our servers, and is sent only to the provider you choose when you use the AI chat."
    >
      <div className="settings-box ai-settings">
        <Row label="Provider" htmlFor="ai-provider">
          <select
            id="ai-provider"
            className="text-field ai-control"
            value={config.provider}
            onChange={(event) => change({ provider: event.target.value })}
          >
            {AI_PROVIDERS.map((provider) => (
              <option key={provider.id} value={provider.id}>
                {provider.name} — {provider.description}
              </option>
            ))}
          </select>
        </Row>
        {on && (
          <>
            <Row label="API key" htmlFor="ai-key">
              <input
                id="ai-key"
                type="password"
                className="text-field ai-control ai-key"
                autoComplete="off"
                spellCheck={false}
                placeholder={keyPlaceholder(config.provider)}
                value={config.apiKey}
                onChange={(event) => change({ apiKey: event.target.value })}
              />
            </Row>
            <Row label="Model" htmlFor="ai-model">
              <ModelPicker config={config} change={change} />
            </Row>
            <Row label="Allow file edits" narrow note="AI can propose vault changes. Click Preview to open edits in the editor, then approve or revert.">
              <Switch label="Allow file edits" checked={config.allowEdits} onChange={(allowEdits) => change({ allowEdits })} />
            </Row>
          </>
        )}
      </div>
    </Section>
  );
}

function Row({
  label,
  htmlFor,
  note,
  narrow = false,
  children,
}: {
  label: string;
  htmlFor?: string;
  note?: string;
  /** A control of its own small size (a switch) rather than a field filling the column. */
  narrow?: boolean;
  children: ReactNode;
}) {
  return (
    <div className="ai-row">
      <div className="ai-row-text">
        {htmlFor ? (
          <label className="ai-row-label" htmlFor={htmlFor}>
            {label}
          </label>
        ) : (
          <span className="ai-row-label">{label}</span>
        )}
        {note && <div className="ai-row-note">{note}</div>}
      </div>
      <div className={narrow ? 'ai-row-control' : 'ai-row-control ai-row-field'}>{children}</div>
    </div>
  );
}

function ModelPicker({ config, change }: { config: AiConfig; change: (changes: Partial<AiConfig>) => void }) {
  const { aiConfig, client } = useServices();
  const [models, setModels] = useState<AiModelOption[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { provider, apiKey } = config;
  const model = modelForProvider(config);

  // Loads are not cancelled: whichever answer arrives last is the list shown.
  const load = async () => {
    if (isBlankKey(apiKey)) {
      setModels([]);
      setError(null);
      return;
    }
    setLoading(true);
    setError(null);
    try {
      const listed = await client.listAiModels({ provider: provider as AiProvider, apiKey });
      setModels(listed);
      // Compared with the provider's model as it is now, not as it was when asked.
      const field = modelFieldFor(provider);
      const next = modelAfterListing(listed, aiConfig.get()[field]);
      if (next !== null) change({ [field]: next });
    } catch (failure) {
      setError(loadFailureText(failure));
      setModels([]);
    } finally {
      setLoading(false);
    }
  };

  // Each render's `load` reads that render's provider and key, so the wait restarts on exactly these three.
  useEffect(() => {
    const timer = setTimeout(() => void load(), LIST_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [provider, apiKey, model]);

  const view = modelPickerView({ apiKey, model, models, loading, error });
  const value = view.entries.some((entry) => entry.value === model) ? model : view.entries[0].value;
  return (
    <div className="ai-model">
      <div className="ai-model-line">
        <select
          id="ai-model"
          className="text-field ai-control"
          disabled={!view.enabled}
          value={value}
          onChange={(event) => change({ [modelFieldFor(provider)]: event.target.value })}
        >
          {view.entries.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="button ai-refresh"
          title="Refresh models"
          aria-label="Refresh models"
          disabled={!view.canRefresh}
          onClick={() => void load()}
        >
          ↻
        </button>
      </div>
      {error && !isBlankKey(apiKey) && <div className="ai-model-error">{error}</div>}
    </div>
  );
}
