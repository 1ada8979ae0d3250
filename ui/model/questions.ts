// Every question the window asks before it may lose something goes through
// `ask`, answered by one dialog host. Questions stack: a newer one shows over
// an older one, which shows again once the newer is answered; asking again
// with the same `kind` answers the earlier one "no" and takes its place.
import { Observable } from '../base/observable';

/** What a confirmation dialog shows. */
export interface ConfirmRequest {
  title?: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface Question extends ConfirmRequest {
  /** What is asked about ("closeTab", "closeWindow", "switch"): one open question per kind. */
  kind: string;
  /** The file or workspace the question is about, when it is about one. */
  subject?: string;
}

interface Asked {
  question: Question;
  answer(yes: boolean): void;
}

export class Questions extends Observable<{ current: Question | null }> {
  private asked: Asked[] = [];

  constructor() {
    super({ current: null });
  }

  /**
   * Shows `question`; `answered` hears true when the user confirms, false when
   * they cancel or the same kind is asked anew. It runs within the answer, so
   * the window never shows a state between the two.
   */
  ask(question: Question, answered: (yes: boolean) => void): void {
    const earlier = this.asked.find((asked) => asked.question.kind === question.kind);
    if (earlier) this.remove(earlier, false);
    this.asked.push({ question, answer: answered });
    this.show();
  }

  /** The dialog host's answer to the question shown. */
  answer(yes: boolean): void {
    const top = this.asked.at(-1);
    if (top) this.remove(top, yes);
  }

  /** Drops everything asked, as cancels (the window starts afresh). */
  cancelAll(): void {
    while (this.asked.length) this.answer(false);
  }

  private remove(asked: Asked, yes: boolean): void {
    this.asked = this.asked.filter((a) => a !== asked);
    this.show();
    asked.answer(yes);
  }

  private show(): void {
    this.set({ current: this.asked.at(-1)?.question ?? null });
  }
}
