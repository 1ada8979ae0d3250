export * from './chords';
export * from './keymap-service';
export * from './key-listener';
export * from './actions';
