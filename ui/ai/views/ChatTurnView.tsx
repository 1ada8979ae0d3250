// One turn of the conversation: who spoke, the files tagged with a question,
// and the words, with a reply's proposed edits shown as cards.
import { memo, useMemo } from 'react';
import { baseName } from '../../model/file-kinds';
import type { ChatTurn } from '../model/chat-history';
import { cutReply, editKey } from '../model/reply-parts';
import { proposalPathRefusal } from '../model/proposal-paths';
import { FileIcon } from '../../views/FileIcon';
import { useServices } from '../../services/services';
import { EditCard } from './EditCard';

/** Drawn again only when its turn changes, not at every keystroke in the question field. */
export const ChatTurnView = memo(function ChatTurnView({ turn, index, allowEdits }: { turn: ChatTurn; index: number; allowEdits: boolean }) {
  const { editor } = useServices();
  const parts = useMemo(() => (turn.role === 'assistant' ? cutReply(turn.content) : null), [turn]);
  let edits = 0;
  return (
    <div className={`chat-turn ${turn.role}`}>
      <div className="chat-turn-label">{turn.role === 'user' ? 'You' : 'Assistant'}</div>
      {turn.attachments && turn.attachments.length > 0 && (
        <div className="chat-chips">
          {turn.attachments.map((path) => (
            <button key={path} type="button" className="chat-chip" title={path} onClick={() => void editor.openFile(path, true)}>
              <FileIcon name={path} size={13} />
              <span className="chat-chip-name">{baseName(path)}</span>
            </button>
          ))}
        </div>
      )}
      {parts === null ? (
        <div className="chat-text">{turn.content}</div>
      ) : (
        parts.map((part, i) => {
          if (part.kind === 'text') {
            return (
              <div key={i} className="chat-text">
                {part.text}
              </div>
            );
          }
          const key = editKey(index, edits++, part.edit.path);
          if (!allowEdits) {
            // Allowing edits would not let this one through: say why instead.
            const refusal = proposalPathRefusal(part.edit.path);
            return (
              <p key={i} className="chat-edit-off">
                File edit proposed for {part.edit.path}.{' '}
                {refusal ?? 'Enable "Allow file edits" in Settings → AI to preview changes in the editor.'}
              </p>
            );
          }
          return <EditCard key={key} editKey={key} edit={part.edit} />;
        })
      )}
    </div>
  );
});
