import { describe, expect, it } from 'vitest';
import { keyPlaceholder, loadFailureText, modelAfterListing, modelPickerView, type ModelPickerSituation } from './model-picker';

const listed = [
  { id: 'gpt-4o', label: 'gpt-4o' },
  { id: 'o3', label: 'OpenAI o3' },
];
const base: ModelPickerSituation = { apiKey: 'sk-1', model: 'gpt-4o-mini', models: [], loading: false, error: null };

describe('the model drop-down', () => {
  it.each<[string, Partial<ModelPickerSituation>, string[], boolean, boolean]>([
    ['a key of only spaces', { apiKey: ' \t ', models: listed }, ['Enter API key to load models'], false, false],
    ['a load running', { loading: true, models: listed }, ['Loading models…'], false, false],
    ['an empty list', {}, ['gpt-4o-mini'], false, true],
    ['an empty list and no model', { model: '' }, ['No models found'], false, true],
    ['an empty list after a failure', { error: 'Unauthorized' }, ['gpt-4o-mini'], true, true],
    ['a loaded list', { models: listed }, ['gpt-4o', 'OpenAI o3 (o3)'], true, true],
  ])('with %s shows %j, enabled %j, refresh %j', (_name, changes, labels, enabled, canRefresh) => {
    const view = modelPickerView({ ...base, ...changes });
    expect(view.entries.map((entry) => entry.label)).toEqual(labels);
    expect(view.enabled).toBe(enabled);
    expect(view.canRefresh).toBe(canRefresh);
  });

  it('gives every entry its model id as value', () => {
    expect(modelPickerView({ ...base, models: listed }).entries.map((entry) => entry.value)).toEqual(['gpt-4o', 'o3']);
    expect(modelPickerView({ ...base, model: '' }).entries).toEqual([{ value: '', label: 'No models found' }]);
  });
});

it.each<[typeof listed, string, string | null]>([
  [listed, 'o3', null],
  [listed, 'gpt-4o-mini', 'gpt-4o'],
  [listed, '', 'gpt-4o'],
  [[], 'gpt-4o-mini', null],
])('after listing %j with %j chosen, switches to %j', (models, model, next) => {
  expect(modelAfterListing(models, model)).toBe(next);
});

it.each([
  [new Error('401: invalid x-api-key'), '401: invalid x-api-key'],
  [new Error(''), 'Failed to load models'],
  ['network down', 'network down'],
  [undefined, 'Failed to load models'],
])('a failure %j reads %j', (error, text) => {
  expect(loadFailureText(error)).toBe(text);
});

it.each([
  ['anthropic', 'sk-ant-…'],
  ['openai', 'sk-…'],
])('the %s key placeholder is %j', (provider, placeholder) => {
  expect(keyPlaceholder(provider)).toBe(placeholder);
});
