// The chat's input strip: the tagged files, the question field with its "@"
// suggestions, the send (or stop) button, and the drop zone for files dragged
// from the vault sidebar or carried by the page's own drag and drop.
import { ArrowUp, FileText, Square, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type KeyboardEvent } from 'react';
import { baseName } from '../../model/file-kinds';
import { mentionAt, mentionSuggestions, movedHighlight, withoutMention } from '../model/chat-mentions';
import { FileIcon } from '../../views/FileIcon';
import { useObservable, useServices } from '../../services/services';

/** The page's own drag data for a vault file. */
export const VAULT_PATH_DRAG_TYPE = 'application/x-quorvane-vault-path';

export function ChatInput({ configured }: { configured: boolean }) {
  const { chat, tree, overlays } = useServices();
  const state = useSyncExternalStore(chat.subscribe, chat.get);
  const { allFiles } = useObservable(tree);
  const { pendingChatTags } = useObservable(overlays);
  const field = useRef<HTMLTextAreaElement>(null);
  const strip = useRef<HTMLDivElement>(null);
  const [caret, setCaret] = useState(0);
  const [highlight, setHighlight] = useState(0);
  // A drag of the page's own (HTML) kind over the strip; a pointer drag from the sidebar is the service's dropHover.
  const [hover, setHover] = useState(false);

  const mention = useMemo(() => mentionAt(state.input, caret), [state.input, caret]);
  const suggestions = useMemo(() => (mention ? mentionSuggestions(mention.query, allFiles) : []), [mention, allFiles]);
  const showSuggestions = suggestions.length > 0;

  // The highlight goes back to the first row whenever the query changes.
  const query = mention?.query ?? null;
  useEffect(() => setHighlight(0), [query]);

  // The panel opening (this strip appearing) puts the focus in the field.
  useEffect(() => field.current?.focus(), []);

  // Files dropped for the chat while it was elsewhere: tagged here, in order.
  useEffect(() => {
    if (pendingChatTags.length === 0) return;
    for (const path of overlays.takePendingChatTags()) chat.addTag(path);
    field.current?.focus();
  }, [pendingChatTags, overlays, chat]);

  // The strip takes files dragged from the vault sidebar.
  useEffect(() => chat.addDropZone(() => strip.current?.getBoundingClientRect() ?? null), [chat]);

  const take = (path: string) => {
    if (!mention) return;
    chat.addTag(path);
    const next = withoutMention(state.input, caret, mention);
    chat.setInput(next.text);
    setCaret(next.caret);
    requestAnimationFrame(() => {
      const element = field.current;
      if (!element) return;
      element.focus();
      element.setSelectionRange(next.caret, next.caret);
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      chat.escape();
      return;
    }
    if (showSuggestions) {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        setHighlight((index) => movedHighlight(index, suggestions.length, event.key === 'ArrowDown' ? 1 : -1));
        return;
      }
      if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        take(suggestions[Math.min(highlight, suggestions.length - 1)]);
        return;
      }
    }
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void chat.send();
    }
  };

  const draggedPath = (event: DragEvent): string | null => {
    const data = event.dataTransfer;
    const path = data.getData(VAULT_PATH_DRAG_TYPE) || data.getData('text/plain');
    if (path) return allFiles.includes(path) ? path : null;
    // While dragging, the engine may keep the data to itself; the page's own type is enough to light up.
    return data.types.includes(VAULT_PATH_DRAG_TYPE) ? '' : null;
  };

  const empty = state.input.trim() === '' && state.tags.length === 0;
  const lit = hover || state.dropHover;
  return (
    <div
      ref={strip}
      className={`chat-input${lit ? ' drop-hover' : ''}`}
      onDragOver={(event) => {
        if (draggedPath(event) === null) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        setHover(true);
      }}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setHover(false);
      }}
      onDrop={(event) => {
        event.preventDefault();
        setHover(false);
        const path = draggedPath(event);
        if (path) chat.addTag(path);
      }}
    >
      {lit && (
        <div className="chat-drop-line">
          <FileText size={13} aria-hidden="true" /> Drop to tag file for AI context
        </div>
      )}
      {state.tags.length > 0 && (
        <div className="chat-chips">
          {state.tags.map((path) => (
            <span key={path} className="chat-chip" title={path}>
              <FileIcon name={path} size={13} />
              <span className="chat-chip-name">{baseName(path)}</span>
              <button type="button" className="chat-chip-remove" title="Remove" aria-label="Remove" onClick={() => chat.removeTag(path)}>
                <X size={11} aria-hidden="true" />
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="chat-field-row">
        {showSuggestions && (
          <div className="chat-suggestions" role="listbox" aria-label="Vault files">
            <div className="chat-suggestions-head">Vault files</div>
            {suggestions.map((path, index) => (
              <div
                key={path}
                role="option"
                aria-selected={index === highlight}
                className={`chat-suggestion${index === highlight ? ' highlighted' : ''}`}
                onMouseDown={(event) => {
                  event.preventDefault();
                  take(path);
                }}
                onMouseEnter={() => setHighlight(index)}
              >
                <FileIcon name={path} size={13} />
                <span className="mono">{path}</span>
              </div>
            ))}
          </div>
        )}
        <textarea
          ref={field}
          className="chat-field"
          rows={2}
          aria-label="Question"
          value={state.input}
          disabled={state.sending}
          placeholder={configured ? 'Ask about your notes… type @ to tag a file, or drag one here' : 'Add an API key in Settings → AI first'}
          onChange={(event) => {
            chat.setInput(event.target.value);
            setCaret(event.target.selectionStart ?? event.target.value.length);
          }}
          onSelect={(event) => setCaret(event.currentTarget.selectionStart ?? 0)}
          onKeyDown={onKeyDown}
        />
        {state.sending ? (
          <button type="button" className="chat-send stop" title="Stop" aria-label="Stop" onClick={() => chat.stop()}>
            <Square size={13} aria-hidden="true" />
          </button>
        ) : (
          <button type="button" className="chat-send" title="Send (Enter)" aria-label="Send (Enter)" disabled={empty} onClick={() => void chat.send()}>
            <ArrowUp size={15} aria-hidden="true" />
          </button>
        )}
      </div>
    </div>
  );
}
