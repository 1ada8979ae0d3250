import { useEffect, useSyncExternalStore, type CSSProperties } from 'react';
import { actionLabel, conflictFor, formatChord, SHORTCUT_ACTIONS, SHORTCUT_GROUPS, type ShortcutAction } from '../../commands/chords';
import type { KeymapService } from '../../commands/keymap-service';

const styles = {
  header: { display: 'flex', alignItems: 'flex-start', justifyContent: 'space-between', gap: 16, marginBottom: 12 },
  title: { margin: 0, fontSize: 14, fontWeight: 600, color: 'var(--cv-text)' },
  description: { margin: '4px 0 0', fontSize: 12, color: 'var(--cv-muted)' },
  box: { border: '1px solid var(--cv-border)', borderRadius: 8, background: 'var(--cv-surface)', marginBottom: 12, overflow: 'hidden' },
  boxTitle: { margin: 0, padding: '8px 12px', fontSize: 12, fontWeight: 600, color: 'var(--cv-muted)', borderBottom: '1px solid var(--cv-border)' },
  list: { listStyle: 'none', margin: 0, padding: 0 },
  row: { display: 'flex', alignItems: 'center', gap: 10, padding: '6px 12px' },
  label: { flex: 1, minWidth: 0, color: 'var(--cv-text)' },
  also: { fontSize: 12, color: 'var(--cv-amber)', whiteSpace: 'nowrap' },
  chord: { minWidth: '7rem', justifyContent: 'center', fontFamily: 'inherit' },
  recording: { color: 'var(--cv-amber)', borderColor: 'var(--cv-amber)' },
  reset: { padding: '4px 8px', border: 0, background: 'none', color: 'var(--cv-muted)', font: 'inherit', fontSize: 12, cursor: 'pointer' },
} satisfies Record<string, CSSProperties>;

/** The Shortcuts tab of Settings: every action's chord, rebound by pressing new keys. */
export function ShortcutsTab({ keymap }: { keymap: KeymapService }) {
  const { bindings, recording } = useSyncExternalStore(keymap.subscribe, keymap.get);
  // Leaving Settings mid-capture must not turn the next ordinary press into a binding.
  useEffect(() => () => keymap.setRecording(null), [keymap]);

  const row = (action: ShortcutAction) => {
    const isRecording = recording === action.id;
    const other = isRecording ? null : conflictFor(bindings, action.id, bindings[action.id]);
    return (
      <li key={action.id} style={styles.row} aria-label={action.label}>
        <span style={styles.label}>{action.label}</span>
        {other && <span style={styles.also}>Also: {actionLabel(other)}</span>}
        <button
          type="button"
          className="button"
          style={isRecording ? { ...styles.chord, ...styles.recording } : styles.chord}
          aria-pressed={isRecording}
          onClick={() => keymap.setRecording(isRecording ? null : action.id)}
        >
          {isRecording ? 'Press keys…' : formatChord(bindings[action.id])}
        </button>
        <button type="button" style={styles.reset} onClick={() => keymap.resetBinding(action.id)}>
          Reset
        </button>
      </li>
    );
  };

  return (
    <section aria-labelledby="shortcuts-title">
      <div style={styles.header}>
        <div>
          <h3 id="shortcuts-title" style={styles.title}>
            Keyboard shortcuts
          </h3>
          <p style={styles.description}>Click a shortcut, then press the new keys. Esc cancels.</p>
        </div>
        <button type="button" className="button" onClick={() => keymap.resetAll()}>
          Reset all
        </button>
      </div>
      {SHORTCUT_GROUPS.map((group) => (
        <div key={group} role="group" aria-labelledby={`shortcuts-group-${group}`} style={styles.box}>
          <h4 id={`shortcuts-group-${group}`} style={styles.boxTitle}>
            {group}
          </h4>
          <ul style={styles.list}>{SHORTCUT_ACTIONS.filter((action) => action.group === group).map(row)}</ul>
        </div>
      ))}
    </section>
  );
}
