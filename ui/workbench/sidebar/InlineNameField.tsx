import { useEffect, useRef, useState } from 'react';
import { missingExtensionNote } from '../../model/item-names';
import { splitExtension, type ItemKind } from '../../model/tree-logic';
import { FileIcon } from '../../views/FileIcon';
import { typeAhead } from '../../views/type-ahead';

/**
 * The name field of an inline create or rename, with the icon of the name
 * typed so far: Enter submits, Escape cancels; leaving it submits a changed,
 * non-blank name and cancels otherwise. A rename's field starts with the old
 * name, its stem selected.
 */
export function InlineNameField({
  kind,
  initial,
  label,
  paused,
  opensEditor = false,
  onSubmit,
  onCancel,
}: {
  kind: ItemKind;
  initial: string;
  label: string;
  /** A message about the name is showing: losing focus to it submits nothing. */
  paused: boolean;
  /** Enter here opens an editor (a new note): keys typed on meanwhile are kept for it. */
  opensEditor?: boolean;
  onSubmit: (name: string) => Promise<boolean>;
  onCancel: () => void;
}) {
  const pausedRef = useRef(paused);
  pausedRef.current = paused;
  const [value, setValue] = useState(initial);
  const [failed, setFailed] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const busy = useRef(false);
  // The name that was just refused: leaving the field does not offer it again.
  const refused = useRef<string | null>(null);
  useEffect(() => {
    const element = input.current;
    if (!element) return;
    element.focus();
    if (initial) element.setSelectionRange(0, kind === 'file' ? splitExtension(initial)[0].length : initial.length);
    // Only when the field appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const note = kind === 'file' && value.trim() && value !== initial ? missingExtensionNote(value) : null;

  const submit = async (typingOn = false) => {
    if (busy.current) return;
    busy.current = true;
    if (typingOn) typeAhead.begin(input.current);
    const ok = await onSubmit(value);
    busy.current = false;
    if (!ok) {
      if (typingOn) typeAhead.cancel();
      refused.current = value;
      setFailed(true);
      input.current?.focus();
    }
  };

  // Presses and clicks in the field are the field's: no drag, no selecting or folding the row.
  const keep = (event: React.SyntheticEvent) => event.stopPropagation();
  return (
    <span className="inline-field" onPointerDown={keep} onClick={keep} onDoubleClick={keep} onContextMenu={keep}>
      <FileIcon name={kind === 'folder' ? 'folder' : value || 'untitled'} kind={kind} />
      <input
        ref={input}
        className={`inline-input${failed ? ' failed' : ''}`}
        placeholder={kind === 'folder' ? 'folder name' : 'name.md (the extension sets the kind)'}
        title={kind === 'folder' ? undefined : 'The extension chooses the file’s kind: .md for a note'}
        aria-label={label}
        spellCheck={false}
        value={value}
        onChange={(event) => {
          setValue(event.target.value);
          setFailed(false);
        }}
        onKeyDown={(event) => {
          // Typing here never reaches the window's shortcuts.
          event.stopPropagation();
          if (event.key === 'Enter') {
            event.preventDefault();
            void submit(opensEditor);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            onCancel();
          }
        }}
        onBlur={() => {
          setTimeout(() => {
            if (pausedRef.current || busy.current || document.activeElement === input.current) return;
            if (value === refused.current) return;
            if (value.trim() && value !== initial) void submit();
            else onCancel();
          }, 0);
        }}
      />
      {note && (
        <span className="inline-note" role="status">
          {note}
        </span>
      )}
    </span>
  );
}
