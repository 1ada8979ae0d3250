// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { COLOR_ICONS_STORAGE_KEY, THEME_OVERRIDES_STORAGE_KEY } from '../../store/local';
import { ThemeContext } from '../../theme/context';
import { ThemeService } from '../../theme/theme-service';
import { ThemeTab } from './ThemeTab';

let service: ThemeService;

function renderTab() {
  return render(createElement(ThemeTab, { service }));
}

const hexField = (label: string) => screen.getByRole('textbox', { name: `${label} hex value` }) as HTMLInputElement;
const storedOverrides = () => JSON.parse(localStorage.getItem(THEME_OVERRIDES_STORAGE_KEY) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
  service = new ThemeService();
  service.start();
});
afterEach(cleanup);

describe('palette cards', () => {
  it('shows every theme with its description and marks the current one', () => {
    renderTab();
    const cards = screen.getAllByRole('button', { pressed: false }).concat(screen.getAllByRole('button', { pressed: true }));
    expect(cards).toHaveLength(4);
    const carbon = screen.getByRole('button', { name: /Carbon/ });
    expect(carbon.getAttribute('aria-pressed')).toBe('true');
    expect(within(carbon).getByText('Active')).toBeTruthy();
    expect(within(carbon).getByText('The original dark vault')).toBeTruthy();
    expect(screen.getByText('Choose a base theme, then customize individual colors below.')).toBeTruthy();
  });

  it('switches the palette on a click and names it in the custom colours section', async () => {
    renderTab();
    await userEvent.click(screen.getByRole('button', { name: /Paper/ }));
    expect(service.get().themeId).toBe('paper');
    expect(screen.getByRole('button', { name: /Paper/ }).getAttribute('aria-pressed')).toBe('true');
    expect(within(screen.getByRole('button', { name: /Carbon/ })).queryByText('Active')).toBeNull();
    expect(
      screen.getByText('Fine-tune the Paper palette with hex values or a color picker. Changes apply immediately.'),
    ).toBeTruthy();
    expect(screen.getByText('Customize Paper')).toBeTruthy();
    expect(hexField('Background').value).toBe('#F4F1EA');
  });
});

describe('custom colours', () => {
  it('shows one editor per field with labels, hints and the current colours', () => {
    renderTab();
    expect(screen.getAllByRole('textbox')).toHaveLength(8);
    expect(screen.getByText('Links, cursor, highlights')).toBeTruthy();
    expect(hexField('Accent').value).toBe('#C97A4A');
    expect((screen.getByLabelText('Accent color picker') as HTMLInputElement).value).toBe('#c97a4a');
    expect(screen.queryByText('Custom')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Reset all' })).toBeNull();
  });

  it.each([
    ['Enter', 'e0f', '{Enter}', '#EE00FF'],
    ['leaving the field', '  #a1b2c3 ', '{Tab}', '#A1B2C3'],
  ])('commits a typed colour on %s, normalised', async (_, typed, commitKey, expected) => {
    renderTab();
    const field = hexField('Accent');
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}${commitKey}`);
    expect(service.get().themeColors.amber).toBe(expected);
    expect(hexField('Accent').value).toBe(expected);
    expect(storedOverrides()).toEqual({ carbon: { amber: expected } });
    expect(screen.getByText('Custom')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reset all' })).toBeTruthy();
  });

  it.each([['#12345'], ['teal'], ['']])('reverts the invalid draft %j and stores nothing', async (typed) => {
    renderTab();
    const field = hexField('Text');
    await userEvent.clear(field);
    if (typed) await userEvent.type(field, typed);
    await userEvent.type(field, '{Enter}');
    expect(hexField('Text').value).toBe('#E8E6E1');
    expect(localStorage.getItem(THEME_OVERRIDES_STORAGE_KEY)).toBeNull();
  });

  it('applies a colour picker choice at once', () => {
    renderTab();
    fireEvent.input(screen.getByLabelText('Border color picker'), { target: { value: '#112233' } });
    expect(service.get().themeColors.border).toBe('#112233');
    expect(hexField('Border').value).toBe('#112233');
  });

  it('resets one field to the template default with ↺', async () => {
    service.setThemeColor('bg', '#000000');
    service.setThemeColor('teal', '#00FF00');
    renderTab();
    const reset = screen.getByRole('button', { name: 'Reset Background to template default' });
    expect(reset.getAttribute('title')).toBe('Reset to template default');
    expect(reset.textContent).toBe('↺');
    await userEvent.click(reset);
    expect(storedOverrides()).toEqual({ carbon: { teal: '#00FF00' } });
    expect(hexField('Background').value).toBe('#16171B');
    expect(screen.queryByRole('button', { name: 'Reset Background to template default' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Reset all' })).toBeTruthy();
  });

  it('"Reset all" drops every override of the current theme', async () => {
    service.setThemeColor('bg', '#000000');
    service.setThemeColor('amber', '#FF0000');
    renderTab();
    await userEvent.click(screen.getByRole('button', { name: 'Reset all' }));
    expect(service.get().hasCustomColors).toBe(false);
    expect(service.get().editorTheme).toBe('quorvane-carbon');
    expect(screen.queryByText('Custom')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Reset all' })).toBeNull();
  });

  it('draws the preview in the current colours', () => {
    service.setThemeColor('amber', '#FF0000');
    renderTab();
    expect(screen.getByText('accent link').style.color).toBe('rgb(255, 0, 0)');
    expect(screen.getByText('saved').style.color).toBe('rgb(111, 168, 160)');
  });
});

describe('file icons switch', () => {
  it('flips the coloured icons preference', async () => {
    renderTab();
    const toggle = screen.getByRole('switch', { name: 'Color file icons' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    await userEvent.click(toggle);
    expect(service.get().colorIcons).toBe(true);
    expect(localStorage.getItem(COLOR_ICONS_STORAGE_KEY)).toBe('1');
    expect(screen.getByRole('switch', { name: 'Color file icons' }).getAttribute('aria-checked')).toBe('true');
    await userEvent.click(toggle);
    expect(localStorage.getItem(COLOR_ICONS_STORAGE_KEY)).toBe('0');
  });
});

it('takes the service from ThemeContext when none is passed', async () => {
  render(createElement(ThemeContext.Provider, { value: service }, createElement(ThemeTab)));
  await userEvent.click(screen.getByRole('button', { name: /Sepia/ }));
  expect(service.get().themeId).toBe('sepia');
});
