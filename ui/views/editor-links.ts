// The wiki-link features of one editor (decorations, hovers, modifier-click)
// and the page-wide link provider and "vault" opener.
import type * as Monaco from 'monaco-editor/editor';
import { linkAt, linkDecorations, RESOLVED_LINK_CLASS, UNRESOLVED_LINK_CLASS, type LinkDecoration } from './link-decorations';
import { findWikiLinks, prepareWikiResolver, wikiLinkResolverFor, wikiResolverReady } from '../model/wiki-links';

type MonacoApi = typeof Monaco;

export interface LinkFeatures {
  recompute(): void;
  remove(): void;
}

export interface LinkTargets {
  path: string;
  allFiles(): readonly string[];
  onNavigate(path: string, anchor?: string): void;
  onCreateLink(path: string): void;
}

/** Pause after typing before the links are looked at again; the decorations follow the edits meanwhile. */
export const LINK_RECOMPUTE_DELAY_MS = 150;

export function installLinkFeatures(monaco: MonacoApi, editor: Monaco.editor.IStandaloneCodeEditor, targets: LinkTargets): LinkFeatures {
  const collection = editor.createDecorationsCollection();
  let current: LinkDecoration[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  let removed = false;

  const recompute = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const model = editor.getModel();
    if (!model) return;
    const files = targets.allFiles();
    // A large vault's new list: its table is built in steps first, the decorations meanwhile stay as they are.
    if (!wikiResolverReady(files)) {
      void prepareWikiResolver(files).then(() => !removed && targets.allFiles() === files && recompute());
      return;
    }
    const next = linkDecorations(model.getValue(), files, targets.path);
    // Replacing the decorations redraws every line that has one: skip it when
    // the tracked ranges already say the same.
    const ranges = collection.getRanges();
    const same =
      next.length === current.length &&
      next.length === ranges.length &&
      next.every((link, i) => {
        const was = current[i];
        return (
          was.resolved === link.resolved &&
          was.hover === link.hover &&
          model.getOffsetAt(ranges[i].getStartPosition()) === link.start &&
          model.getOffsetAt(ranges[i].getEndPosition()) === link.end
        );
      });
    current = next;
    if (same) return;
    collection.set(
      current.map((link) => {
        const start = model.getPositionAt(link.start);
        const end = model.getPositionAt(link.end);
        return {
          range: new monaco.Range(start.lineNumber, start.column, end.lineNumber, end.column),
          options: {
            inlineClassName: link.resolved ? RESOLVED_LINK_CLASS : UNRESOLVED_LINK_CLASS,
            hoverMessage: { value: link.hover },
            stickiness: monaco.editor.TrackedRangeStickiness.NeverGrowsWhenTypingAtEdges,
          },
        };
      }),
    );
  };

  // Off the keystroke: the existing decorations move with the text, and the
  // look at the whole note waits for a pause in typing.
  const changes = editor.onDidChangeModelContent(() => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(recompute, LINK_RECOMPUTE_DELAY_MS);
  });
  const presses = editor.onMouseDown((event) => {
    const browser = event.event;
    if (!browser.leftButton || !(browser.ctrlKey || browser.metaKey || browser.altKey)) return;
    const position = event.target.position;
    const model = editor.getModel();
    if (!position || !model) return;
    // The tracked ranges, not the offsets of the last look: they stay right while typing.
    const ranges = collection.getRanges();
    const at = ranges.findIndex((range) => range.containsPosition(position) && !range.getEndPosition().equals(position));
    const link = at >= 0 && ranges.length === current.length ? current[at] : linkAt(current, model.getOffsetAt(position));
    if (!link) return;
    if (link.resolved) {
      browser.preventDefault();
      browser.stopPropagation();
      targets.onNavigate(link.resolved, link.anchor);
    } else if (link.createPath) {
      browser.preventDefault();
      browser.stopPropagation();
      targets.onCreateLink(link.createPath);
    }
  });
  const quiet = quietProviderLinkHovers(editor);
  recompute();
  return {
    recompute,
    remove: () => {
      removed = true;
      if (timer !== null) clearTimeout(timer);
      changes.dispose();
      presses.dispose();
      quiet.dispose();
      collection.clear();
    },
  };
}

/** The classes the editor gives the ranges of provider links, at rest and while the modifier is held. */
const PROVIDER_LINK_CLASSES = new Set(['detected-link', 'detected-link-active']);

/** Every code editor changes a decoration's options in place this way, though the published typings leave it out. */
interface DecorationOptionsChanger {
  changeDecorations(
    change: (accessor: { changeDecorationOptions(id: string, options: Monaco.editor.IModelDecorationOptions): void }) => void,
  ): unknown;
}

/**
 * The editor gives every provider link a hover of its own ("Open x (ctrl +
 * click)") under the wiki link's hover, which says the same. The link stays,
 * for Ctrl-click and its underline; only its hover is taken off, on the lines
 * under the pointer and the cursor, each time the editor puts it back (new
 * links, the modifier pressed or let go) and before a hover can show there.
 * The options are changed in place: the editor finds its links by their ids.
 */
function quietProviderLinkHovers(editor: Monaco.editor.IStandaloneCodeEditor): Monaco.IDisposable {
  const changer = editor as unknown as Partial<DecorationOptionsChanger>;
  if (typeof changer.changeDecorations !== 'function') return { dispose() {} };
  const changeDecorations = changer.changeDecorations.bind(editor);
  let pointerLine = 0;
  const quietLine = (line: number) => {
    const noisy = (line > 0 ? editor.getLineDecorations(line) ?? [] : []).filter(
      ({ options }) => options.hoverMessage && PROVIDER_LINK_CLASSES.has(options.inlineClassName ?? ''),
    );
    if (noisy.length === 0) return;
    changeDecorations((accessor) => {
      for (const { id, options } of noisy) accessor.changeDecorationOptions(id, { ...options, hoverMessage: null });
    });
  };
  const quietBoth = () => {
    quietLine(pointerLine);
    quietLine(editor.getPosition()?.lineNumber ?? 0);
  };
  const subscriptions = [
    editor.onMouseMove((event) => {
      pointerLine = event.target.position?.lineNumber ?? 0;
      quietLine(pointerLine);
    }),
    editor.onMouseLeave(() => (pointerLine = 0)),
    editor.onDidChangeModelDecorations(quietBoth),
    editor.onDidChangeCursorPosition(quietBoth),
  ];
  return { dispose: () => subscriptions.forEach((subscription) => subscription.dispose()) };
}

/** The note view currently shown: the provider resolves against its files and opens through it. */
let shownView: { path: string; allFiles(): readonly string[]; onNavigate(path: string, anchor?: string): void } | null = null;

export function setShownLinkView(view: typeof shownView): void {
  shownView = view;
}

/** Registered once per page: links for resolved wiki links in every language, and the "vault" opener. */
export function registerLinkProviderAndOpener(monaco: MonacoApi): void {
  monaco.languages.registerLinkProvider('*', {
    async provideLinks(model) {
      const files = shownView?.allFiles() ?? [];
      await prepareWikiResolver(files);
      if (model.isDisposed()) return { links: [] };
      const resolve = wikiLinkResolverFor(files);
      const links: Monaco.languages.ILink[] = [];
      for (const link of findWikiLinks(model.getValue())) {
        const { path: resolved, anchor } = resolve(link.target, shownView?.path);
        if (!resolved) continue;
        const start = model.getPositionAt(link.index);
        const end = model.getPositionAt(link.index + link.length);
        links.push({
          range: new monaco.Range(start.lineNumber, start.column, end.lineNumber, end.column),
          url: monaco.Uri.from({ scheme: 'vault', path: `/${resolved}`, fragment: anchor.slice(1) }),
          tooltip: `Open ${resolved}`,
        });
      }
      return { links };
    },
  });
  monaco.editor.registerLinkOpener({
    open(resource) {
      if (resource.scheme !== 'vault') return false;
      let path = resource.path.replace(/^\//, '');
      try {
        path = decodeURIComponent(path);
      } catch {
        // already plain text
      }
      if (!path) return false;
      shownView?.onNavigate(path, resource.fragment ? `#${resource.fragment}` : '');
      return true;
    },
  });
}
