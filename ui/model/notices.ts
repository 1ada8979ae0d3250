// The notice line: one short message at a time, shown until dismissed or
// replaced. Any service may tell something there; only the line renders it.
import { Observable } from '../base/observable';

export class Notices extends Observable<{ notice: string | null }> {
  constructor() {
    super({ notice: null });
  }

  show(text: string): void {
    this.set({ notice: text });
  }

  dismiss(): void {
    if (this.get().notice !== null) this.set({ notice: null });
  }
}
