import { Eye, Pencil } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type * as Monaco from 'monaco-editor/editor';
import { assetUrl, readFile } from '../core-client';
import { dispatchKeyPress } from '../keymap/key-listener';
import type { KeymapService } from '../keymap/keymap-service';
import type { MarkdownViewMode } from '../store/local';
import { useThemeState } from '../theme/context';
import { DragRegion } from '../shell/DragRegion';
import { cancelSave, scheduleSave } from './autosave';
import { installLinkFeatures, registerLinkProviderAndOpener, setShownLinkView, type LinkFeatures } from './editor-links';
import { defineCustomEditorTheme } from './editor-themes';
import { isHtmlPath, isPreviewablePath } from './file-kinds';
import { buildPreviewDocument, createBuildGuard, PREVIEW_SANDBOX, previewFailureMessage, previewTitle, stylesheetReader } from './html-preview';
import { languageForPath } from './language-for-path';
import { handleWikiClick, renderMarkdown } from './markdown';
import { wikiResolverFor } from './wiki-links';
import './note-view.css';

type SaveState = 'saved' | 'saving' | 'unsaved';
type MonacoApi = typeof Monaco;

export interface NoteViewProps {
  path: string;
  content: string;
  allFiles: readonly string[];
  fileContents: Readonly<Record<string, string>>;
  fileViewMode: MarkdownViewMode;
  keymap: KeymapService;
  onFileViewModeChange: (mode: MarkdownViewMode) => void;
  onSave: (path: string, text: string) => Promise<void>;
  onLiveChange: (path: string, text: string) => void;
  onNavigate: (path: string) => void;
  onCreateLink: (path: string) => void;
  /** A save failed: its message for the notice line. */
  onSaveFailed: (message: string) => void;
}

const EDITOR_OPTIONS: Monaco.editor.IStandaloneEditorConstructionOptions = {
  fontFamily: 'JetBrains Mono, ui-monospace, monospace',
  fontSize: 13,
  minimap: { enabled: false },
  wordWrap: 'on',
  scrollBeyondLastLine: false,
  automaticLayout: true,
  links: true,
};

let monacoLoad: Promise<MonacoApi> | null = null;

/** The editor component, loaded once per page from the page's own files and prepared once. */
function loadMonaco(): Promise<MonacoApi> {
  monacoLoad ??= import('./monaco-setup').then((setup) => {
    const api = setup.prepareEditorComponent();
    setup.registerOnce('links', registerLinkProviderAndOpener);
    return api;
  });
  return monacoLoad;
}

const SAVE_LABELS: Record<SaveState, string> = { saved: 'saved', saving: 'saving…', unsaved: 'unsaved' };

export function NoteView(props: NoteViewProps) {
  const { path, content, fileViewMode } = props;
  const text = useRef(content);
  const edits = useRef(0);  // counts user edits, so a save can tell whether it is still current
  const [saveState, setSaveState] = useState<SaveState>('saved');
  const mounted = useRef(true);
  const latest = useRef(props);
  latest.current = props;
  const previewable = isPreviewablePath(path);
  const reading = previewable && fileViewMode === 'read';

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const save = useCallback(
    async (snapshot: string) => {
      const edit = edits.current;
      if (mounted.current) setSaveState('saving');
      try {
        await latest.current.onSave(path, snapshot);
        if (mounted.current) setSaveState(edits.current === edit ? 'saved' : 'unsaved');
      } catch (error) {
        // Never look like saving when nothing was kept: back to unsaved, and say why.
        if (mounted.current) setSaveState('unsaved');
        latest.current.onSaveFailed((error instanceof Error && error.message) || 'Could not save that file');
      }
    },
    [path],
  );

  // The save action while this view exists: at once, cancelling the pending automatic save.
  useEffect(
    () =>
      props.keymap.register('save', () => {
        cancelSave(path);
        void save(text.current);
      }),
    [props.keymap, path, save],
  );

  const onUserEdit = useCallback(
    (value: string) => {
      text.current = value;
      edits.current += 1;
      latest.current.onLiveChange(path, value);
      setSaveState('unsaved');
      const snapshot = value;
      scheduleSave(path, () => void save(snapshot));
    },
    [path, save],
  );

  return (
    <div className="note-view">
      <div className="note-header">
        <span className="note-path" title={path}>
          {path}
        </span>
        <DragRegion className="flex-space" />
        {previewable && (
          <button
            type="button"
            className={`icon-button${reading ? ' mode-read' : ''}`}
            title={reading ? 'Switch to edit mode (⌘⇧E)' : 'Switch to read mode (⌘⇧E)'}
            aria-label={reading ? 'Switch to edit mode' : 'Switch to read mode'}
            onClick={() => props.onFileViewModeChange(reading ? 'edit' : 'read')}
          >
            {reading ? <Pencil size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
          </button>
        )}
        {!reading && (
          <span className={`save-state ${saveState}`} data-testid="save-state">
            {SAVE_LABELS[saveState]}
          </span>
        )}
      </div>
      <div className="note-body">
        {reading ? (
          isHtmlPath(path) ? (
            <HtmlPreview path={path} text={text.current} fileContents={props.fileContents} />
          ) : (
            <MarkdownPreview text={text.current} allFiles={props.allFiles} onNavigate={props.onNavigate} />
          )
        ) : (
          <EditorBody
            path={path}
            initialText={text.current}
            keymap={props.keymap}
            allFiles={props.allFiles}
            onUserEdit={onUserEdit}
            onNavigate={props.onNavigate}
            onCreateLink={props.onCreateLink}
          />
        )}
      </div>
    </div>
  );
}

function EditorBody({
  path,
  initialText,
  keymap,
  allFiles,
  onUserEdit,
  onNavigate,
  onCreateLink,
}: {
  path: string;
  initialText: string;
  keymap: KeymapService;
  allFiles: readonly string[];
  onUserEdit: (text: string) => void;
  onNavigate: (path: string) => void;
  onCreateLink: (path: string) => void;
}) {
  const host = useRef<HTMLDivElement>(null);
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
    return (target: string) => {
      const now = Date.now();
      if (last.path === target && now - last.at < 400) return;
      last = { path: target, at: now };
      callbacks.current.onNavigate(target);
    };
  }, []);

  useEffect(() => {
    if (!api || !host.current) return;
    const state = theme;
    if (state.hasCustomColors) defineCustomEditorTheme(api.editor.defineTheme, state.themeColors, state.theme.colorScheme === 'dark');
    const instance = api.editor.create(host.current, {
      ...EDITOR_OPTIONS,
      value: initialText,
      language: languageForPath(path),
      theme: state.editorTheme,
    });
    editor.current = instance;
    const changes = instance.onDidChangeModelContent((event) => {
      if (!event.isFlush) callbacks.current.onUserEdit(instance.getValue() ?? '');
    });
    links.current = installLinkFeatures(api, instance, {
      path,
      allFiles: () => files.current,
      onNavigate: navigate,
      onCreateLink: (target) => callbacks.current.onCreateLink(target),
    });
    setShownLinkView({ allFiles: () => files.current, onNavigate: navigate });
    instance.setPosition({ lineNumber: 1, column: 1 });
    instance.focus();
    return () => {
      changes.dispose();
      links.current?.remove();
      links.current = null;
      const model = instance.getModel();
      instance.dispose();
      model?.dispose();
      editor.current = null;
    };
    // The editor is made once per view; theme and files follow in their own effects.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, path]);

  useEffect(() => links.current?.recompute(), [allFiles]);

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

function MarkdownPreview({ text, allFiles, onNavigate }: { text: string; allFiles: readonly string[]; onNavigate: (path: string) => void }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  return (
    <div
      className="markdown-reading"
      data-testid="markdown-reading"
      onClick={(event) =>
        handleWikiClick(event, (target) => {
          const resolved = wikiResolverFor(allFiles)(target);
          if (resolved) onNavigate(resolved);
        })
      }
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}

function HtmlPreview({ path, text, fileContents }: { path: string; text: string; fileContents: Readonly<Record<string, string>> }) {
  const [doc, setDoc] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const guard = useMemo(() => createBuildGuard(), []);
  useEffect(() => {
    const current = guard.begin();
    buildPreviewDocument(text, path, stylesheetReader(fileContents, readFile), assetUrl).then(
      (built) => current() && (setDoc(built), setFailure(null)),
      (error) => current() && setFailure(previewFailureMessage(error)),
    );
  }, [guard, text, path, fileContents]);
  if (failure) return <div className="centered error-text small">{failure}</div>;
  if (doc === null) return <div className="html-preview-pending" />;
  return <iframe className="html-preview" title={previewTitle(path)} sandbox={PREVIEW_SANDBOX} srcDoc={doc} data-testid="html-preview" />;
}
