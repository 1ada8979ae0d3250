import { ConfirmDialog } from '../widgets/ConfirmDialog';
import { useObservable, useServices } from './services';

/** The one place questions are answered: the newest asked shows, the answer goes back to whoever asked. */
export function QuestionHost() {
  const { questions } = useServices();
  const { current } = useObservable(questions);
  if (!current) return null;
  return <ConfirmDialog key={`${current.kind}:${current.subject ?? ''}`} request={current} onConfirm={() => questions.answer(true)} onCancel={() => questions.answer(false)} />;
}
