// All of a session's service states side by side, for tests that assert what
// the window would show after a step (the tabs, the tree, the question asked…).
import type { SessionServices } from '../session-services';

export function sessionSnapshot(s: SessionServices) {
  const question = s.questions.get().current;
  return {
    ...s.editor.get(),
    ...s.tree.get(),
    ...s.links.get(),
    ...s.overlays.get(),
    ...s.operations.get(),
    ...s.progress.get(),
    ...s.notices.get(),
    closeRequest: question?.kind === 'closeTab' ? (question.subject ?? null) : null,
    switchRequest: question?.kind === 'switch' ? (question.subject ?? null) : null,
    windowCloseRequest: question?.kind === 'closeWindow',
  };
}
