// Runs inline in the page's head, before the first paint and before any
// module: it puts the stored theme id on the root so the stylesheet draws the
// right palette from the first frame. The id is not checked (the stylesheet
// falls back to Carbon for unknown ids) and overrides wait for the service.
import { THEME_STORAGE_KEY } from '../store/local';

export const EARLY_THEME_SCRIPT =
  `(function(){try{var t=localStorage.getItem(${JSON.stringify(THEME_STORAGE_KEY)});` +
  `if(t!==null)document.documentElement.setAttribute('data-theme',t)}catch(e){}})();`;
