export * from './themes';
export * from './theme-service';
export * from './context';
export { EARLY_THEME_SCRIPT } from './early-theme-script';
