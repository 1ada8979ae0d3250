// What the AI model drop-down shows: its entries and whether it can be used,
// worked out from the key, the loaded list and the load's state.
import type { AiModelOption } from '../../core-client/types';

export interface ModelPickerSituation {
  apiKey: string;
  /** The provider's chosen model id. */
  model: string;
  models: AiModelOption[];
  loading: boolean;
  error: string | null;
}

export interface ModelPickerEntry {
  value: string;
  label: string;
}

export interface ModelPickerView {
  entries: ModelPickerEntry[];
  enabled: boolean;
  canRefresh: boolean;
}

export const isBlankKey = (apiKey: string): boolean => apiKey.trim() === '';

/** The id alone when the label adds nothing, else "label (id)". */
export const modelEntryLabel = (model: AiModelOption): string =>
  model.label === model.id ? model.id : `${model.label} (${model.id})`;

export function modelPickerView(situation: ModelPickerSituation): ModelPickerView {
  const { apiKey, model, models, loading, error } = situation;
  const blank = isBlankKey(apiKey);
  const canRefresh = !blank && !loading;
  const only = (label: string, value = model): ModelPickerView => ({ entries: [{ value, label }], enabled: false, canRefresh });
  if (blank) return only('Enter API key to load models');
  if (loading) return only('Loading models…');
  if (models.length === 0) {
    // After a failure the chosen id stays choosable, so the chat still has a model to try.
    return { ...only(model || 'No models found'), enabled: error !== null };
  }
  return { entries: models.map((m) => ({ value: m.id, label: modelEntryLabel(m) })), enabled: true, canRefresh };
}

/** The model to switch to after a listing: its first entry when the chosen one is not listed, else null. */
export function modelAfterListing(models: AiModelOption[], model: string): string | null {
  if (models.length === 0 || models.some((m) => m.id === model)) return null;
  return models[0].id;
}

export function loadFailureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text.trim() ? text : 'Failed to load models';
}

/** What a provider's keys start with, shown as the key field's placeholder. */
export function keyPlaceholder(provider: string): string {
  return `${provider === 'anthropic' ? 'sk-ant-' : 'sk-'}…`;
}
