// Views reach the theme service through this context. Views that only
// decorate (file icons) work without a provider and then use the defaults.
import { createContext, useContext, useSyncExternalStore } from 'react';
import type { ThemeService, ThemeState } from './theme-service';

export const ThemeContext = createContext<ThemeService | null>(null);

export function useThemeService(): ThemeService {
  const service = useContext(ThemeContext);
  if (!service) throw new Error('The theme service is not provided');
  return service;
}

/** The given service, or else the provided one. */
export function useThemeServiceOr(given?: ThemeService): ThemeService {
  const provided = useContext(ThemeContext);
  const service = given ?? provided;
  if (!service) throw new Error('The theme service is not provided');
  return service;
}

/** The theme state of the given service, or of the provided one. */
export function useThemeState(given?: ThemeService): ThemeState {
  const service = useThemeServiceOr(given);
  return useSyncExternalStore(service.subscribe, service.get, service.get);
}

const noSubscription = () => () => {};

/** Whether file icons are coloured; off when no theme service is provided. */
export function useColorIcons(): boolean {
  const service = useContext(ThemeContext);
  const read = () => (service ? service.get().colorIcons : false);
  return useSyncExternalStore(service ? service.subscribe : noSubscription, read, read);
}
