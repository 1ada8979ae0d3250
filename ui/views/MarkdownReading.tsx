import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { assetUrl, readFile } from '../core-client';
import { newNotePath, wikiLinkResolverFor } from '../model/wiki-links';
import { anchorBlock, anchorHeadings, anchorLine } from '../model/anchors';
import { useThemeState } from '../theme/context';
import { defineCustomEditorTheme } from './editor-themes';
import { vaultFileForHref } from './link-targets';
import { handleReadingClick } from './markdown';
import { EmbedFiles, embeddingContext } from './markdown-embeds';
import { toggleTaskInText } from './markdown-tasks';
import { loadMonaco } from './monaco-load';
import { ReadingCode } from './reading-code';
import { blockAtLine, ReadingPage, topBlockLine } from './reading-page';
import type { DocumentModel } from '../model/documents';

/** What the read mode needs of the document model: one file's text and changes. */
type NoteDocuments = Pick<DocumentModel, 'textOf' | 'subscribe'>;

/** Notes whose web images the reader let load, for the rest of the run. */
const remoteImagesAllowed = new Set<string>();

/** The place a note is read or edited at, handed between the two modes: a 0-based line. */
export interface NotePlace {
  path: string;
  line: number;
}

export interface MarkdownReadingProps {
  path: string;
  documents: NoteDocuments;
  allFiles: readonly string[];
  onNavigate: (path: string, anchor?: string) => void;
  onCreateLink: (path: string) => void;
  /** A toggled task box: the note's new text, given as an edit. */
  onEdit: (path: string, text: string) => void;
  reveal?: { anchor: string; nonce: number } | null;
  /** Where the other mode left the note, and where this one leaves it. */
  place: { current: NotePlace | null };
  /** The last reveal acted on, so a mode change does not act on it again. */
  revealed: { current: number | null };
}

function useDocumentText(documents: NoteDocuments, path: string): string {
  const subscribe = useCallback((wake: () => void) => documents.subscribe(path, (e) => e.kind === 'text' && wake()), [documents, path]);
  return useSyncExternalStore(subscribe, () => documents.textOf(path) ?? '');
}

export function MarkdownReading({ path, documents, allFiles, onNavigate, onCreateLink, onEdit, reveal, place, revealed }: MarkdownReadingProps) {
  const text = useDocumentText(documents, path);
  const resolve = useMemo(() => wikiLinkResolverFor(allFiles), [allFiles]);
  const area = useRef<HTMLDivElement>(null);
  const page = useRef<ReadingPage | null>(null);
  // Web images are allowed per note for the run; the state only wakes the view on a click.
  const [, setAllowedCount] = useState(remoteImagesAllowed.size);
  const remoteAllowed = remoteImagesAllowed.has(path);
  const [hasRemote, setHasRemote] = useState(false);
  const remoteShown = useRef(false);
  const theme = useThemeState();
  const latest = useRef({ text, resolve, allFiles, remoteAllowed, theme, onEdit });
  latest.current = { text, resolve, allFiles, remoteAllowed, theme, onEdit };
  // Toggles taken back by Ctrl+Z, latest last: the text before and after each.
  const toggles = useRef<{ before: string; after: string }[]>([]);

  // One page per note shown: its embedded files are read once for it.
  useLayoutEffect(() => {
    const container = area.current;
    if (!container) return;
    toggles.current = [];
    if (remoteShown.current) setHasRemote((remoteShown.current = false));
    const files = new EmbedFiles({
      read: (file) => {
        const open = documents.textOf(file);
        return open !== undefined ? Promise.resolve(open) : readFile(file);
      },
      imageUrl: (file) => assetUrl(file),
      arrived: () => current.arrived(),
    });
    const code = new ReadingCode(container, {
      async colorize(source, language) {
        const api = await loadMonaco();
        const { theme: state } = latest.current;
        if (state.hasCustomColors) defineCustomEditorTheme(api.editor.defineTheme, state.themeColors, state.theme.colorScheme === 'dark');
        api.editor.setTheme(state.editorTheme);
        return api.editor.colorize(source, language, { tabSize: 4 });
      },
      copy: (source) => navigator.clipboard.writeText(source),
    });
    const current = new ReadingPage(container, {
      context: () => {
        const state = latest.current;
        return embeddingContext(
          path,
          { allFiles: state.allFiles, resolve: state.resolve, files },
          { tasks: true, lines: true, remoteImages: state.remoteAllowed },
        );
      },
      decorate: (element) => code.decorate(element),
      rendered: () => {
        // Only a change wakes the view: a keystroke's render stays the only one.
        const remote = container.querySelector('img[data-remote-src]') !== null;
        if (remote !== remoteShown.current) setHasRemote((remoteShown.current = remote));
        // Whether the whole note is on the page (for whoever waits on it: tests, benchmarks).
        container.toggleAttribute('data-complete', current.complete);
      },
    });
    page.current = current;
    current.show(latest.current.text);
    // The place the editor left: the block holding its top line, at the top.
    const left = place.current;
    if (left?.path === path) {
      current.renderThroughLine(left.line);
      const block = blockAtLine(container, left.line);
      if (block) container.scrollTop += block.getBoundingClientRect().top - container.getBoundingClientRect().top;
    }
    return () => {
      // Where the reader was, for the editor.
      const line = topBlockLine(container);
      if (line !== null) place.current = { path, line };
      current.dispose();
      code.dispose();
      page.current = null;
    };
    // The page is made per note; its text and context follow below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path, documents]);

  const firstShow = useRef(true);
  useLayoutEffect(() => {
    if (firstShow.current) {
      firstShow.current = false;
      return;
    }
    page.current?.show(text);
  }, [text]);

  const firstContext = useRef(true);
  useLayoutEffect(() => {
    if (firstContext.current) {
      firstContext.current = false;
      return;
    }
    page.current?.contextChanged();
  }, [resolve, remoteAllowed]);

  // Coloured code follows the editor's theme (the colours are the editor's own classes).
  useEffect(() => {
    if (!area.current?.querySelector('code.coloured')) return;
    void loadMonaco().then((api) => {
      if (theme.hasCustomColors) defineCustomEditorTheme(api.editor.defineTheme, theme.themeColors, theme.theme.colorScheme === 'dark');
      api.editor.setTheme(theme.editorTheme);
    });
  }, [theme]);

  // A link's anchor: the heading, or the block that ends with the id, at the top.
  useEffect(() => {
    const container = area.current;
    if (!reveal || !container || revealed.current === reveal.nonce) return;
    const line = anchorLine(text, reveal.anchor);
    if (line !== null) page.current?.renderThroughLine(line - 1);
    const element = anchorElement(container, reveal.anchor);
    if (!element) return;
    revealed.current = reveal.nonce;
    element.scrollIntoView({ block: 'start' });
  }, [reveal, text, revealed]);

  // Ctrl+Z takes back the last task toggle, while the note still holds what it made.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey || event.key.toLowerCase() !== 'z') return;
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('textarea, select, [contenteditable=""], [contenteditable="true"], .monaco-editor, input:not([type="checkbox"])')) return;
      const last = toggles.current.at(-1);
      if (!last) return;
      event.preventDefault();
      toggles.current.pop();
      if (documents.textOf(path) === last.after) latest.current.onEdit(path, last.before);
      else toggles.current = [];
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [documents, path]);

  // A task box of the note: its line toggled in the text, as an edit. (The boxes are
  // the page's markup, not React's, so their change is heard natively.)
  useEffect(() => {
    const container = area.current;
    if (!container) return;
    const onChange = (event: Event) => {
      const box = event.target as HTMLInputElement;
      if (!box.matches('input.task-box[data-task-line]')) return;
      const piece = box.closest<HTMLElement>('.md-piece');
      const line = Number(piece?.dataset.start ?? 0) + Number(box.dataset.taskLine);
      const before = documents.textOf(path) ?? '';
      const after = toggleTaskInText(before, line);
      if (after === null) {
        box.checked = !box.checked;
        return;
      }
      toggles.current.push({ before, after });
      latest.current.onEdit(path, after);
    };
    container.addEventListener('change', onChange);
    return () => container.removeEventListener('change', onChange);
  }, [documents, path]);

  return (
    <div className="markdown-reading-frame">
      {hasRemote && !remoteAllowed && (
        <div className="remote-images-bar" role="status">
          <span>Remote images are not loaded.</span>
          <button
            type="button"
            onClick={() => {
              remoteImagesAllowed.add(path);
              setAllowedCount(remoteImagesAllowed.size);
            }}
          >
            Load remote images
          </button>
        </div>
      )}
      <div
        ref={area}
        className="markdown-reading"
        data-testid="markdown-reading"
        onClick={(event) => {
          const from = (event.target as Element).closest?.('[data-embed-path]')?.getAttribute('data-embed-path') ?? path;
          handleReadingClick(event, {
            onWikiNavigate(target) {
              const { path: resolved, anchor } = resolve(target, from);
              if (resolved) onNavigate(resolved, anchor);
              else if (newNotePath(target, from)) onCreateLink(newNotePath(target, from));
            },
            onLocalLink(href) {
              const file = vaultFileForHref(from, href, allFiles);
              if (file) onNavigate(file);
            },
          });
        }}
      />
    </div>
  );
}

/** The rendered heading an anchor names, or the block whose text ends with its id. */
function anchorElement(page: HTMLElement, anchor: string): HTMLElement | null {
  const outsideEmbeds = (element: HTMLElement) => !element.closest('.embed');
  const block = anchorBlock(anchor);
  if (block !== null) {
    const marked = [...page.querySelectorAll<HTMLElement>('[data-block]')].find((element) => element.dataset.block === block && outsideEmbeds(element));
    if (marked) return marked;
    const blocks = page.querySelectorAll<HTMLElement>('p, li, blockquote, td');
    return [...blocks].find((element) => outsideEmbeds(element) && new RegExp(`(^|\\s)\\^${block}\\s*$`).test(element.textContent ?? '')) ?? null;
  }
  const headings = [...page.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6')].filter(outsideEmbeds);
  for (const wanted of anchorHeadings(anchor)) {
    const found = headings.find((heading) => (heading.textContent ?? '').replace(/\s+/g, ' ').trim().toLowerCase() === wanted);
    if (found) return found;
  }
  return null;
}
