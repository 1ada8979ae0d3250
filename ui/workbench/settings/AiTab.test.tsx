// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { CoreClient } from '../../core-client';
import type { AiModelOption, AiModelsRequest } from '../../core-client/types';
import { AiTab } from './AiTab';
import { createServices, ServicesContext, type Services } from '../services';
import { MemoryVault } from '../../model/testing/memory-vault';
import { sessionSnapshot } from '../../model/testing/session-snapshot';

let services: Services;
let listAiModels: ReturnType<typeof vi.fn<(request: AiModelsRequest) => Promise<AiModelOption[]>>>;
let setAiKey: ReturnType<typeof vi.fn<(key: string) => Promise<void>>>;

async function renderTab(stored: Record<string, unknown>, key: string) {
  localStorage.setItem('quorvane.ai', JSON.stringify(stored));
  const client = Object.assign(new MemoryVault(), {
    getAiKey: async () => key,
    setAiKey,
    listAiModels,
  });
  services = createServices(client as unknown as CoreClient);
  await services.aiConfig.whenLoaded();
  render(
    <ServicesContext.Provider value={services}>
      <AiTab />
    </ServicesContext.Provider>,
  );
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const modelSelect = () => screen.getByLabelText('Model') as HTMLSelectElement;
const modelLabels = () => Array.from(modelSelect().options, (option) => option.textContent);
const storedModel = (field: string) => JSON.parse(localStorage.getItem('quorvane.ai')!)[field];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  listAiModels = vi.fn(async () => [] as AiModelOption[]);
  setAiKey = vi.fn(async () => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('asks for a key, and lists nothing, while the key is only spaces', async () => {
  await renderTab({ provider: 'anthropic' }, '   ');
  await wait(1000);
  expect(modelLabels()).toEqual(['Enter API key to load models']);
  expect(modelSelect().disabled).toBe(true);
  expect((screen.getByRole('button', { name: 'Refresh models' }) as HTMLButtonElement).disabled).toBe(true);
  expect(listAiModels).not.toHaveBeenCalled();
});

it('lists 400 ms after showing, and picks and saves the first model when the chosen one is not listed', async () => {
  listAiModels.mockResolvedValue([
    { id: 'gpt-4o', label: 'GPT-4o' },
    { id: 'o3', label: 'o3' },
  ]);
  await renderTab({ provider: 'openai', openaiModel: 'gpt-old' }, 'sk-1');
  await wait(399);
  expect(listAiModels).not.toHaveBeenCalled();
  await wait(1);
  expect(listAiModels).toHaveBeenCalledWith({ provider: 'openai', apiKey: 'sk-1' });
  expect(modelLabels()).toEqual(['GPT-4o (gpt-4o)', 'o3']);
  expect(modelSelect().value).toBe('gpt-4o');
  expect(storedModel('openaiModel')).toBe('gpt-4o');

  fireEvent.change(modelSelect(), { target: { value: 'o3' } });
  expect(storedModel('openaiModel')).toBe('o3');
});

it('shows a failed listing in amber and keeps the chosen model', async () => {
  listAiModels.mockRejectedValue(new Error('401: invalid x-api-key'));
  await renderTab({ provider: 'anthropic', anthropicModel: 'claude-x' }, 'sk-ant-1');
  await wait(400);
  const error = screen.getByText('401: invalid x-api-key');
  expect(error.className).toBe('ai-model-error');
  expect(modelLabels()).toEqual(['claude-x']);
  expect(modelSelect().disabled).toBe(false);
  expect(storedModel('anthropicModel')).toBe('claude-x');
});

it('hides the rows when off but keeps their values, and lists again with the same key for another provider', async () => {
  await renderTab({ provider: 'anthropic', anthropicModel: 'claude-x', openaiModel: 'gpt-y', allowEdits: false }, 'k1');
  await wait(400);
  expect(listAiModels).toHaveBeenLastCalledWith({ provider: 'anthropic', apiKey: 'k1' });
  expect(screen.getByLabelText('API key').getAttribute('placeholder')).toBe('sk-ant-…');

  fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'off' } });
  expect(screen.queryByLabelText('API key')).toBeNull();
  expect(screen.queryByLabelText('Model')).toBeNull();
  expect(screen.queryByRole('switch', { name: 'Allow file edits' })).toBeNull();
  expect(services.aiConfig.get()).toMatchObject({ provider: 'off', apiKey: 'k1', anthropicModel: 'claude-x', allowEdits: false });

  fireEvent.change(screen.getByLabelText('Provider'), { target: { value: 'openai' } });
  expect((screen.getByLabelText('API key') as HTMLInputElement).value).toBe('k1');
  expect(screen.getByLabelText('API key').getAttribute('placeholder')).toBe('sk-…');
  expect(modelLabels()).toEqual(['gpt-y']);
  expect(screen.getByRole('switch', { name: 'Allow file edits' }).getAttribute('aria-checked')).toBe('false');
  await wait(400);
  expect(listAiModels).toHaveBeenCalledTimes(2);
  expect(listAiModels).toHaveBeenLastCalledWith({ provider: 'openai', apiKey: 'k1' });
});

it('shows a key the keyring refused to keep as a notice', async () => {
  setAiKey.mockRejectedValue(new Error('The keyring is locked'));
  await renderTab({ provider: 'openai' }, '');
  fireEvent.change(screen.getByLabelText('API key'), { target: { value: 'sk-2' } });
  await wait(0);
  expect(sessionSnapshot(services).notice).toBe('The keyring is locked');
  expect(services.aiConfig.get().apiKey).toBe('sk-2');
});
