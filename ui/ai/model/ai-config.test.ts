// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { AiConfigService, DEFAULT_AI_CONFIG, isAiConfigured, modelForProvider, readStoredAiConfig } from './ai-config';
import { AI_CONFIG_STORAGE_KEY } from '../../store/local';

/** A keyring that keeps one key and notes what it was given. */
function keyring(kept = '') {
  const given: string[] = [];
  return {
    given,
    getAiKey: async () => kept,
    setAiKey: async (key: string) => {
      given.push(key);
      kept = key;
    },
  };
}

const stored = () => JSON.parse(localStorage.getItem(AI_CONFIG_STORAGE_KEY) ?? 'null');

beforeEach(() => localStorage.clear());

describe('the AI configuration', () => {
  it.each([
    [null, DEFAULT_AI_CONFIG],
    ['not json', DEFAULT_AI_CONFIG],
    ['[1]', DEFAULT_AI_CONFIG],
    ['{"provider":"openai"}', { ...DEFAULT_AI_CONFIG, provider: 'openai' }],
    ['{"provider":"mistral","openaiModel":null,"allowEdits":false}', { ...DEFAULT_AI_CONFIG, provider: 'mistral', allowEdits: false }],
  ])('reads %j over the defaults', (raw, config) => {
    expect(readStoredAiConfig(raw)).toEqual({ config, storedKey: null });
  });

  it('counts as configured only with a provider and a key that is more than white space', () => {
    expect(isAiConfigured({ ...DEFAULT_AI_CONFIG, apiKey: 'sk' })).toBe(false);
    expect(isAiConfigured({ ...DEFAULT_AI_CONFIG, provider: 'openai', apiKey: '   ' })).toBe(false);
    expect(isAiConfigured({ ...DEFAULT_AI_CONFIG, provider: 'mistral', apiKey: 'sk' })).toBe(true);
    expect(modelForProvider({ ...DEFAULT_AI_CONFIG, provider: 'anthropic' })).toBe('claude-sonnet-4-20250514');
    expect(modelForProvider({ ...DEFAULT_AI_CONFIG, provider: 'mistral' })).toBe('gpt-4o-mini');
  });

  it('takes the key from the keyring, and never writes it to storage', async () => {
    localStorage.setItem(AI_CONFIG_STORAGE_KEY, '{"provider":"anthropic"}');
    const keys = keyring('sk-kept');
    const service = new AiConfigService(keys);
    expect(service.get().apiKey).toBe('');  // not configured until the key has come
    await service.whenLoaded();
    expect(service.get()).toMatchObject({ provider: 'anthropic', apiKey: 'sk-kept' });
    await service.update({ apiKey: 'sk-new', allowEdits: false });
    expect(keys.given).toEqual(['sk-new']);
    expect(stored()).toEqual({ provider: 'anthropic', anthropicModel: 'claude-sonnet-4-20250514', openaiModel: 'gpt-4o-mini', allowEdits: false });
    await service.update({ apiKey: '' });
    expect(keys.given).toEqual(['sk-new', '']);  // an empty key removes the entry
  });

  it('moves a key an older version stored into the keyring and out of storage', async () => {
    localStorage.setItem(AI_CONFIG_STORAGE_KEY, '{"provider":"openai","apiKey":"sk-old"}');
    const keys = keyring();
    const service = new AiConfigService(keys);
    await service.whenLoaded();
    expect(service.get()).toMatchObject({ provider: 'openai', apiKey: 'sk-old' });
    expect(keys.given).toEqual(['sk-old']);
    expect(stored()).not.toHaveProperty('apiKey');
  });
});
