// What the read mode may put into the page: its own elements, attributes and
// classes, and nothing else a note could bring.
import { expect } from 'vitest';

const LINED = ['data-line'];

/** The elements the renderer makes, and the attributes each may carry. */
const ALLOWED: Record<string, string[]> = {
  ...Object.fromEntries(['STRONG', 'EM', 'S', 'BR', 'THEAD', 'TBODY', 'TR', 'DT', 'DD'].map((tag) => [tag, []])),
  ...Object.fromEntries(['H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'PRE', 'HR', 'TABLE'].map((tag) => [tag, LINED])),
  OL: ['start', ...LINED],
  P: ['data-block', ...LINED],
  LI: ['class', 'data-block'],
  DL: ['class'],
  BLOCKQUOTE: ['class', ...LINED],
  DETAILS: ['class', 'open', ...LINED],
  SUMMARY: ['class'],
  DIV: ['class', 'data-embed-path'],
  CODE: ['class'],
  TH: ['class'],
  TD: ['class'],
  SPAN: ['class'],
  A: ['href', 'class', 'data-wiki', 'title'],
  IMG: ['src', 'alt', 'title', 'data-remote-src', 'class', 'width', 'height'],
  INPUT: ['type', 'class', 'disabled', 'checked', 'data-task-line'],
};
const ALLOWED_CLASSES =
  /^(unresolved|callout|callout-(note|tip|warning|danger|info)|callout-title|wiki-link|tag|task-item|task-box|properties|property|property-chip|align-(left|right|center)|language-\S+|embed|embed-(stopped|loading|head|word|body|image))$/;

/** Asserts that everything under `area` is the renderer's own markup. */
export function expectOnlyOwnMarkup(area: Element): void {
  for (const element of area.querySelectorAll('*')) {
    expect(Object.keys(ALLOWED)).toContain(element.tagName);
    for (const attribute of element.getAttributeNames()) expect(ALLOWED[element.tagName]).toContain(attribute);
    for (const name of element.classList) expect(name).toMatch(ALLOWED_CLASSES);
    if (element.tagName === 'INPUT') expect(element.getAttribute('type')).toBe('checkbox');
    for (const numeric of ['width', 'height', 'data-line', 'data-task-line']) {
      if (element.hasAttribute(numeric)) expect(element.getAttribute(numeric)).toMatch(/^\d+$/);
    }
    if (element.hasAttribute('src')) expect(element.getAttribute('src')).toMatch(/^(vault-file:|https?:)/);
  }
}
