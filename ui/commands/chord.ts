// The shape of one shortcut: a physical key (a W3C `code`, so it does not move
// with the keyboard layout) and the four modifier flags, as local storage holds it.
export interface Chord {
  code: string;
  meta: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
}
