/** The one message at the bottom of the window, until dismissed or replaced. */
export function Notice({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div className="notice" role="status">
      <span className="notice-text">{text}</span>
      <button type="button" className="notice-dismiss" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
