// The AI configuration: which provider the chat uses, with which model and
// key, and whether the assistant may propose edits. Kept per machine: the
// settings in local storage, the key in the system keyring (never in
// storage). Read once at start; every change applies and saves at once.
import type { CoreClient } from '../../core-client';
import { AI_CONFIG_STORAGE_KEY, readLocal, writeLocal } from '../../store/local';
import { Observable } from '../../base/observable';

/** "off", "anthropic" or "openai"; a stored value outside these is kept as it is. */
export type AiProviderChoice = string;

export interface AiConfig {
  provider: AiProviderChoice;
  apiKey: string;
  anthropicModel: string;
  openaiModel: string;
  allowEdits: boolean;
}

export const DEFAULT_AI_CONFIG: AiConfig = {
  provider: 'off',
  apiKey: '',
  anthropicModel: 'claude-sonnet-4-20250514',
  openaiModel: 'gpt-4o-mini',
  allowEdits: true,
};

export const AI_PROVIDERS = [
  { id: 'off', name: 'Off', description: 'AI chat disabled' },
  { id: 'anthropic', name: 'Anthropic', description: 'Claude models' },
  { id: 'openai', name: 'OpenAI', description: 'ChatGPT models' },
] as const;

export const isAiConfigured = (config: AiConfig): boolean => config.provider !== 'off' && config.apiKey.trim() !== '';

/** Which field holds the model of `provider`: Anthropic's, or OpenAI's for anything else. */
export const modelFieldFor = (provider: AiProviderChoice): 'anthropicModel' | 'openaiModel' =>
  provider === 'anthropic' ? 'anthropicModel' : 'openaiModel';

export const modelForProvider = (config: AiConfig): string => config[modelFieldFor(config.provider)];

/** The stored settings over the defaults, and a key an older version left in them (null when none). */
export function readStoredAiConfig(raw: string | null): { config: AiConfig; storedKey: string | null } {
  let stored: Record<string, unknown> = {};
  try {
    const parsed: unknown = raw === null ? null : JSON.parse(raw);
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) stored = parsed as Record<string, unknown>;
  } catch {
    // unreadable: the defaults
  }
  const pick = <K extends keyof AiConfig>(key: K): AiConfig[K] =>
    stored[key] === undefined || stored[key] === null ? DEFAULT_AI_CONFIG[key] : (stored[key] as AiConfig[K]);
  const storedKey = typeof stored.apiKey === 'string' ? stored.apiKey : null;
  return {
    config: {
      provider: pick('provider'),
      apiKey: '',
      anthropicModel: pick('anthropicModel'),
      openaiModel: pick('openaiModel'),
      allowEdits: pick('allowEdits'),
    },
    storedKey,
  };
}

/** What is written to storage: everything but the key. */
export function storedAiConfigText(config: AiConfig): string {
  const { provider, anthropicModel, openaiModel, allowEdits } = config;
  return JSON.stringify({ provider, anthropicModel, openaiModel, allowEdits });
}

export class AiConfigService extends Observable<AiConfig> {
  private readonly ready: Promise<void>;

  constructor(private readonly client: Pick<CoreClient, 'getAiKey' | 'setAiKey'>) {
    // Until the key has come, the defaults' empty key keeps the chat not configured.
    const { config, storedKey } = readStoredAiConfig(readLocal(AI_CONFIG_STORAGE_KEY));
    super(config);
    this.ready = this.load(storedKey);
  }

  /** Resolves once the key has been read from the keyring. */
  whenLoaded(): Promise<void> {
    return this.ready;
  }

  private async load(storedKey: string | null): Promise<void> {
    if (storedKey !== null) {
      // An older version kept the key in storage: it moves to the keyring.
      this.set({ ...this.get(), apiKey: storedKey });
      writeLocal(AI_CONFIG_STORAGE_KEY, storedAiConfigText(this.get()));
      try {
        await this.client.setAiKey(storedKey);
      } catch {
        // kept in memory for this run; the next change tries the keyring again
      }
      return;
    }
    try {
      const apiKey = await this.client.getAiKey();
      if (apiKey) this.set({ ...this.get(), apiKey });
    } catch {
      // no keyring reachable: chat stays without a key
    }
  }

  /** Keyring writes one after another: typed keys must land in the order typed, the last one kept. */
  private keyWrites: Promise<void> = Promise.resolve();

  /** Applies and saves a change at once; a changed key goes to the keyring. */
  async update(changes: Partial<AiConfig>): Promise<void> {
    const before = this.get();
    const next = { ...before, ...changes };
    this.set(next);
    writeLocal(AI_CONFIG_STORAGE_KEY, storedAiConfigText(next));
    if (next.apiKey === before.apiKey) return;
    const write = this.keyWrites.then(() => this.client.setAiKey(next.apiKey));
    this.keyWrites = write.catch(() => undefined);
    await write;
  }
}
