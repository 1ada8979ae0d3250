import { Clock, Eye, Pencil } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type * as Monaco from 'monaco-editor/editor';
import { assetUrl, readFile } from '../core-client';
import { dispatchKeyPress } from '../commands/key-listener';
import { formatChord } from '../commands/chords';
import type { KeymapService } from '../commands/keymap-service';
import type { DocumentModel, DocumentState } from '../model/documents';
import { textEdits } from '../model/text-edit';
import type { MarkdownViewMode } from '../store/local';
import { useThemeState } from '../theme/context';
import { DragRegion } from '../widgets/DragRegion';
import { installLinkFeatures, setShownLinkView, type LinkFeatures } from './editor-links';
import { loadMonaco, type MonacoApi } from './monaco-load';
import { MarkdownReading, type NotePlace } from './MarkdownReading';
import { defineCustomEditorTheme } from './editor-themes';
import { EDITOR_OPTIONS } from './editor-options';
import { isHtmlPath, isPreviewablePath } from '../model/file-kinds';
import {
  buildPreviewDocument,
  createBuildGuard,
  hasRemoteContent,
  LOAD_REMOTE_CONTENT,
  PREVIEW_SANDBOX,
  previewFailureMessage,
  previewTitle,
  REMOTE_CONTENT_HELD,
  stylesheetReader,
} from './html-preview';
import { languageForPath } from './language-for-path';
import { unicodeHighlightFor } from './unicode-highlight';
import { anchorLine } from '../model/anchors';
import './note-view.css';
import { typeAhead } from './type-ahead';

/** What the note view needs of the document model: one file's text, state and changes. */
export type NoteDocuments = Pick<DocumentModel, 'textOf' | 'stateOf' | 'subscribe'>;

export interface NoteViewProps {
  path: string;
  documents: NoteDocuments;
  allFiles: readonly string[];
  fileViewMode: MarkdownViewMode;
  keymap: KeymapService;
  onFileViewModeChange: (mode: MarkdownViewMode) => void;
  onLiveChange: (path: string, text: string) => void;
  onNavigate: (path: string, anchor?: string) => void;
  onCreateLink: (path: string) => void;
  /** A place in this file to bring into view ("#Heading", "#^block"), new each time its nonce is. */
  reveal?: { anchor: string; nonce: number } | null;
  /** A key that would type was pressed while the note is shown for reading. */
  onTypeWhileReading?: () => void;
  /** Opens the note's local history; without it the header has no history button. */
  onShowHistory?: () => void;
}

const SAVE_LABELS: Record<DocumentState, { label: string; tone: string }> = {
  clean: { label: 'saved', tone: 'saved' },
  saving: { label: 'saving…', tone: 'saving' },
  dirty: { label: 'unsaved', tone: 'unsaved' },
  conflict: { label: 'unsaved', tone: 'unsaved' },
  gone: { label: 'deleted on disk', tone: 'gone' },
};

/** The file's state; wakes the caller only when the state changes, not on every keystroke. */
function useDocumentState(documents: NoteDocuments, path: string): DocumentState | undefined {
  const subscribe = useCallback((wake: () => void) => documents.subscribe(path, (e) => e.kind === 'state' && wake()), [documents, path]);
  return useSyncExternalStore(subscribe, () => documents.stateOf(path));
}

/** The file's text, for bodies that show it whole (read mode); wakes on every change of it. */
function useDocumentText(documents: NoteDocuments, path: string): string {
  const subscribe = useCallback((wake: () => void) => documents.subscribe(path, (e) => e.kind === 'text' && wake()), [documents, path]);
  return useSyncExternalStore(subscribe, () => documents.textOf(path) ?? '');
}

export function NoteView(props: NoteViewProps) {
  const { path, fileViewMode, documents } = props;
  const state = useDocumentState(documents, path) ?? 'clean';
  const latest = useRef(props);
  latest.current = props;
  const previewable = isPreviewablePath(path);
  const reading = previewable && fileViewMode === 'read';
  // The place handed between read and edit mode, and the last link reveal acted on (not repeated by a switch).
  const place = useRef<NotePlace | null>(null);
  const revealed = useRef<number | null>(null);

  const { bindings } = useSyncExternalStore(props.keymap.subscribe, props.keymap.get);

  // Typing on a page shown for reading goes nowhere: say so instead of dropping it silently.
  useEffect(() => {
    if (!reading) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.key.length !== 1) return;
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], .monaco-editor')) return;
      latest.current.onTypeWhileReading?.();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [reading]);
  const onUserEdit = useCallback((value: string) => latest.current.onLiveChange(path, value), [path]);
  const saveLabel = SAVE_LABELS[state];

  return (
    <div className="note-view">
      <div className="note-header">
        <span className="note-path" title={path}>
          {path}
        </span>
        <DragRegion className="flex-space" />
        {props.onShowHistory && (
          <button
            type="button"
            className="icon-button"
            title="Local history"
            aria-label="Local history"
            // The editor keeps the keyboard, so it has it again when the history closes.
            onMouseDown={(event) => event.preventDefault()}
            onClick={props.onShowHistory}
          >
            <Clock size={15} aria-hidden="true" />
          </button>
        )}
        {previewable && (
          <button
            type="button"
            className={`icon-button${reading ? ' mode-read' : ''}`}
            // One text for both modes: a tooltip already showing does not follow a change of its text.
            title={`Toggle read/edit mode (${formatChord(bindings.togglePreview)})`}
            aria-label={reading ? 'Switch to edit mode' : 'Switch to read mode'}
            onClick={() => props.onFileViewModeChange(reading ? 'edit' : 'read')}
          >
            {reading ? <Pencil size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
          </button>
        )}
        {!reading && (
          <span className={`save-state ${saveLabel.tone}`} data-testid="save-state">
            {saveLabel.label}
          </span>
        )}
      </div>
      <div className="note-body">
        {reading ? (
          isHtmlPath(path) ? (
            <HtmlPreview path={path} documents={documents} />
          ) : (
            <MarkdownReading
              path={path}
              documents={documents}
              allFiles={props.allFiles}
              onNavigate={props.onNavigate}
              onCreateLink={props.onCreateLink}
              onEdit={props.onLiveChange}
              reveal={props.reveal}
              place={place}
              revealed={revealed}
            />
          )
        ) : (
          <EditorBody
            path={path}
            documents={documents}
            keymap={props.keymap}
            allFiles={props.allFiles}
            onUserEdit={onUserEdit}
            onNavigate={props.onNavigate}
            onCreateLink={props.onCreateLink}
            reveal={props.reveal}
            place={place}
            revealed={revealed}
          />
        )}
      </div>
    </div>
  );
}

function EditorBody({
  path,
  documents,
  keymap,
  allFiles,
  onUserEdit,
  onNavigate,
  onCreateLink,
  reveal,
  place,
  revealed,
}: {
  path: string;
  documents: NoteDocuments;
  keymap: KeymapService;
  allFiles: readonly string[];
  onUserEdit: (text: string) => void;
  onNavigate: (path: string, anchor?: string) => void;
  onCreateLink: (path: string) => void;
  reveal?: { anchor: string; nonce: number } | null;
  place: { current: NotePlace | null };
  revealed: { current: number | null };
}) {
  const host = useRef<HTMLDivElement>(null);
  const latestPath = useRef(path);
  latestPath.current = path;
  const [api, setApi] = useState<MonacoApi | null>(null);
  const editor = useRef<Monaco.editor.IStandaloneCodeEditor | null>(null);
  const links = useRef<LinkFeatures | null>(null);
  const files = useRef(allFiles);
  files.current = allFiles;
  const callbacks = useRef({ onUserEdit, onNavigate, onCreateLink });
  callbacks.current = { onUserEdit, onNavigate, onCreateLink };
  const theme = useThemeState();

  useEffect(() => {
    let live = true;
    void loadMonaco().then((loaded) => live && setApi(loaded));
    return () => {
      live = false;
    };
  }, []);

  // One file opened once per click: the decoration click and the link opener may both fire.
  const navigate = useMemo(() => {
    let last = { path: '', at: 0 };
    return (target: string, anchor = '') => {
      const now = Date.now();
      if (last.path === target + anchor && now - last.at < 400) return;
      last = { path: target + anchor, at: now };
      callbacks.current.onNavigate(target, anchor);
    };
  }, []);

  // Whether the editor is applying a text from the disk or the program, which is no user edit.
  const applyingOutsideText = useRef(false);

  // The editor is made once per view: a file that moves keeps it, with its undo history and scroll.
  useEffect(() => {
    if (!api || !host.current) return;
    const state = theme;
    if (state.hasCustomColors) defineCustomEditorTheme(api.editor.defineTheme, state.themeColors, state.theme.colorScheme === 'dark');
    const instance = api.editor.create(host.current, {
      ...EDITOR_OPTIONS,
      value: documents.textOf(path) ?? '',
      language: languageForPath(path),
      unicodeHighlight: unicodeHighlightFor(languageForPath(path)),
      theme: state.editorTheme,
    });
    editor.current = instance;
    const changes = instance.onDidChangeModelContent((event) => {
      if (!event.isFlush && !applyingOutsideText.current) callbacks.current.onUserEdit(instance.getValue() ?? '');
    });
    instance.setPosition({ lineNumber: 1, column: 1 });
    // The place the read mode left: its top block's line at the top, the caret there.
    const left = place.current;
    if (left?.path === path) {
      instance.setScrollTop(instance.getTopForLineNumber(left.line + 1));
      instance.setPosition({ lineNumber: left.line + 1, column: 1 });
    }
    // The top line for the read mode: the first one at least half in view.
    const scrolled = instance.onDidScrollChange(() => {
      const range = instance.getVisibleRanges()[0];
      if (!range) return;
      const scrollTop = instance.getScrollTop();
      let line = range.startLineNumber;
      while (line < range.endLineNumber && instance.getTopForLineNumber(line + 1) < scrollTop + (instance.getTopForLineNumber(line + 1) - instance.getTopForLineNumber(line)) / 2) line++;
      place.current = { path: latestPath.current, line: line - 1 };
    });
    instance.focus();
    // A note just created: what was typed while it was being made goes in first.
    typeAhead.deliverTo({
      type: (text) => instance.trigger('keyboard', 'type', { text }),
      deleteLeft: () => instance.trigger('keyboard', 'deleteLeft', null),
    });
    return () => {
      changes.dispose();
      scrolled.dispose();
      // The link features go before the editor they are installed in.
      links.current?.remove();
      links.current = null;
      const model = instance.getModel();
      instance.dispose();
      model?.dispose();
      editor.current = null;
    };
    // Theme and files follow in their own effects, the path in the one below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api]);

  // What depends on the file's path: its outside changes, its links and its language.
  useEffect(() => {
    const instance = editor.current;
    if (!api || !instance) return;
    const model = instance.getModel();
    const language = languageForPath(path);
    if (model && model.getLanguageId() !== language) {
      api.editor.setModelLanguage(model, language);
      instance.updateOptions({ unicodeHighlight: unicodeHighlightFor(language) });
    }
    // A text that came from the disk or the program is applied as an edit, so the
    // cursor, the selection, the scroll position and the undo history stay where they make sense.
    const outside = documents.subscribe(path, (event) => {
      if (event.kind !== 'text' || event.origin === 'user') return;
      const current = instance.getModel();
      const edits = current ? textEdits(current.getValue(), event.text) : [];
      if (!current || edits.length === 0) return;
      const operations = edits.map(({ start, end, text }) => {
        const from = current.getPositionAt(start);
        const to = current.getPositionAt(end);
        return { range: new api.Range(from.lineNumber, from.column, to.lineNumber, to.column), text };
      });
      applyingOutsideText.current = true;
      try {
        instance.pushUndoStop();
        instance.executeEdits(event.origin, operations);
        instance.pushUndoStop();
        // Text from the disk is not the user's to undo: the undo history starts again after it
        // (same text, so the cursor and scroll put back stay where the edit left them).
        if (event.origin === 'disk') {
          const view = instance.saveViewState();
          current.setValue(current.getValue());
          if (view) instance.restoreViewState(view);
        }
      } finally {
        applyingOutsideText.current = false;
      }
    });
    const installed = installLinkFeatures(api, instance, {
      path,
      allFiles: () => files.current,
      onNavigate: navigate,
      onCreateLink: (target) => callbacks.current.onCreateLink(target),
    });
    links.current = installed;
    setShownLinkView({ path, allFiles: () => files.current, onNavigate: navigate });
    return () => {
      outside();
      if (links.current !== installed) return;
      installed.remove();
      links.current = null;
    };
  }, [api, path, documents, navigate]);

  useEffect(() => links.current?.recompute(), [allFiles]);

  // A link's anchor: its line at the top third of the editor, the caret at its start.
  useEffect(() => {
    const instance = editor.current;
    const model = instance?.getModel();
    if (!instance || !model || !reveal || revealed.current === reveal.nonce) return;
    const line = anchorLine(model.getValue(), reveal.anchor);
    if (line === null) return;
    revealed.current = reveal.nonce;
    instance.revealLineNearTop(line);
    instance.setPosition({ lineNumber: line, column: 1 });
  }, [api, reveal, revealed]);

  useEffect(() => {
    if (!api) return;
    if (theme.hasCustomColors) defineCustomEditorTheme(api.editor.defineTheme, theme.themeColors, theme.theme.colorScheme === 'dark');
    api.editor.setTheme(theme.editorTheme);
  }, [api, theme]);

  return (
    <div
      ref={host}
      className="editor-host"
      data-testid="editor"
      // Our shortcuts before the editor's own keys: a chord bound to an action wins inside the editor too.
      onKeyDownCapture={(event) => {
        if (dispatchKeyPress(keymap, event.nativeEvent)) event.stopPropagation();
      }}
    />
  );
}

function HtmlPreview({ path, documents }: { path: string; documents: NoteDocuments }) {
  const text = useDocumentText(documents, path);
  const [doc, setDoc] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // The note whose web content the user let in; another note starts held back again.
  const [remoteFor, setRemoteFor] = useState<string | null>(null);
  const remote = remoteFor === path;
  const guard = useMemo(() => createBuildGuard(), []);
  useEffect(() => {
    const current = guard.begin();
    buildPreviewDocument(text, path, stylesheetReader(documents.textOf, readFile), assetUrl, { remote }).then(
      (built) => current() && (setDoc(built), setFailure(null)),
      (error) => current() && setFailure(previewFailureMessage(error)),
    );
  }, [guard, text, path, documents, remote]);
  if (failure) return <div className="centered error-text small">{failure}</div>;
  if (doc === null) return <div className="html-preview-pending" />;
  return (
    <div className="html-preview-area">
      {!remote && hasRemoteContent(text) && (
        <div className="html-preview-remote" role="status">
          <span>{REMOTE_CONTENT_HELD}</span>
          <button type="button" className="button" onClick={() => setRemoteFor(path)}>
            {LOAD_REMOTE_CONTENT}
          </button>
        </div>
      )}
      <iframe className="html-preview" title={previewTitle(path)} sandbox={PREVIEW_SANDBOX} srcDoc={doc} data-testid="html-preview" />
    </div>
  );
}
