import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { filterCommands, groupRuns, type PaletteCommand } from './palette';

const styles = {
  backdrop: { position: 'fixed', inset: 0, zIndex: 50, background: 'rgba(0, 0, 0, 0.5)' },
  panel: {
    width: 520,
    maxWidth: 'calc(100vw - 2rem)',
    margin: '7rem auto 0',
    background: 'var(--cv-surface)',
    border: '1px solid var(--cv-border)',
    borderRadius: 10,
    boxShadow: '0 16px 48px rgba(0, 0, 0, 0.45)',
    overflow: 'hidden',
  },
  input: {
    boxSizing: 'border-box',
    width: '100%',
    padding: '12px 14px',
    border: 0,
    borderBottom: '1px solid var(--cv-border)',
    outline: 'none',
    background: 'transparent',
    color: 'var(--cv-text)',
    font: 'inherit',
    fontSize: 14,
  },
  list: { maxHeight: '20rem', overflowY: 'auto', padding: '4px 0', margin: 0 },
  heading: { padding: '8px 14px 4px', fontSize: 11, color: 'var(--cv-muted)', textTransform: 'uppercase', letterSpacing: '0.04em' },
  entry: { display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 12, padding: '6px 14px', cursor: 'pointer', color: 'var(--cv-text)' },
  selected: { background: 'var(--cv-surface2)', color: 'var(--cv-amber)' },
  hint: { fontSize: 11, color: 'var(--cv-muted)', whiteSpace: 'nowrap' },
  empty: { padding: '12px 14px', color: 'var(--cv-muted)' },
} satisfies Record<string, CSSProperties>;

/** The command palette overlay; the main window shows it while its flag is set. */
export function CommandPalette({ commands, onClose }: { commands: readonly PaletteCommand[]; onClose: () => void }) {
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const listRef = useRef<HTMLDivElement>(null);
  const baseId = useId();
  const shown = useMemo(() => filterCommands(commands, query), [commands, query]);
  const runs = useMemo(() => groupRuns(shown), [shown]);
  const current = selected < shown.length ? selected : -1;
  const optionId = (index: number) => `${baseId}-option-${index}`;

  // The keyboard goes back where it was as the palette closes, before whatever the command opened takes it.
  useLayoutEffect(() => {
    const before = document.activeElement;
    return () => {
      if (before instanceof HTMLElement && before.isConnected && before !== document.body) before.focus();
    };
  }, []);

  useEffect(() => {
    if (current < 0) return;
    listRef.current?.querySelector(`[id="${optionId(current)}"]`)?.scrollIntoView?.({ block: 'nearest' });
  });

  // Closing first lets a command that opens another overlay (the quick switcher) take the palette's place.
  const run = (command: PaletteCommand) => {
    onClose();
    command.run();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setSelected(Math.max(0, Math.min(current + 1, shown.length - 1)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setSelected(Math.max(0, current - 1));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (current >= 0) run(shown[current]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  let index = 0;
  return (
    <div style={styles.backdrop} onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div style={styles.panel} role="dialog" aria-label="Command palette">
        <input
          autoFocus
          style={styles.input}
          placeholder="Type a command…"
          value={query}
          role="combobox"
          aria-expanded="true"
          aria-controls={`${baseId}-list`}
          aria-activedescendant={current >= 0 ? optionId(current) : undefined}
          onChange={(event) => {
            setQuery(event.target.value);
            setSelected(0);
          }}
          onKeyDown={onKeyDown}
        />
        <div ref={listRef} id={`${baseId}-list`} role="listbox" aria-label="Commands" style={styles.list}>
          {shown.length === 0 && <div style={styles.empty}>No commands</div>}
          {runs.map((group) => (
            <div role="group" aria-label={group.group} key={`${group.group}-${index}`}>
              <div style={styles.heading} aria-hidden="true">
                {group.group}
              </div>
              {group.commands.map((command) => {
                const at = index++;
                return (
                  <div
                    key={command.id}
                    id={optionId(at)}
                    role="option"
                    aria-selected={at === current}
                    style={at === current ? { ...styles.entry, ...styles.selected } : styles.entry}
                    onMouseMove={() => at !== current && setSelected(at)}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => run(command)}
                  >
                    <span>{command.label}</span>
                    {command.shortcut && <span style={styles.hint}>{command.shortcut}</span>}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
