// What the comparison drives in each editor, whatever the component.
export interface BenchEditor {
  /** The whole text the editor holds now. */
  text(): string;
  /** Whether the editor's screen shows this text (the note's first line). */
  shows(line: string): boolean;
  /** Whether the screen shows syntax colouring (always true where there is none to wait for). */
  coloured(): boolean;
  /** Whether the keyboard goes to this editor. */
  focused(): boolean;
  /** Puts the caret at a character offset, brings it into view and gives the editor the keyboard. */
  placeCaret(offset: number): void;
  destroy(): void;
}

export type BenchVariant = { mount(host: HTMLElement, text: string, fileName: string): BenchEditor };
