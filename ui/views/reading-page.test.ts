// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { ReadingPage } from './reading-page';

const sections = (count: number, size: number, changed = -1) =>
  Array.from({ length: count }, (_, i) => `# Section ${i}\n\n${(i === changed ? 'changed ' : 'words ').repeat(size / 6)}\n`).join('\n');

function pageFor(container: HTMLElement) {
  const renders: string[] = [];
  const page = new ReadingPage(container, {
    context: () => ({ missing: { any: false } }),
    decorate: (element) => renders.push(element.querySelector('h1')?.textContent ?? ''),
    rendered: () => undefined,
  });
  return { page, renders };
}

const settled = async (page: ReadingPage) => {
  while (!page.complete) await new Promise((r) => setTimeout(r, 0));
};

describe('the reading page', () => {
  it('shows the first screenful at once and the rest in steps after', async () => {
    const container = document.createElement('div');
    const { page, renders } = pageFor(container);
    page.show(sections(60, 3_000));
    // About 24,000 characters: the first eight sections, before any step ran.
    expect(renders).toEqual(Array.from({ length: 8 }, (_, i) => `Section ${i}`));
    await settled(page);
    expect(container.querySelectorAll('.md-piece h1')).toHaveLength(60);
    page.dispose();
  });

  it('renders again only the pieces whose text changed, and keeps their order when pieces come and go', async () => {
    const container = document.createElement('div');
    const { page, renders } = pageFor(container);
    page.show(sections(12, 600));
    await settled(page);
    const before = [...container.children];
    renders.length = 0;
    page.show(sections(12, 600, 5));
    await settled(page);
    expect(renders).toEqual(['Section 5']);
    expect([...container.children].filter((element, i) => element !== before[i])).toEqual([container.children[5]]);
    // A section inserted at the top: the others keep their elements and learn their new first line.
    renders.length = 0;
    page.show(`# New\n\nfirst\n\n${sections(12, 600, 5)}`);
    await settled(page);
    expect(renders).toEqual(['New']);
    expect([...container.querySelectorAll('h1')].map((h) => h.textContent)).toEqual(['New', ...Array.from({ length: 12 }, (_, i) => `Section ${i}`)]);
    expect((container.children[1] as HTMLElement).dataset.start).toBe('4');
    page.dispose();
  });
});
