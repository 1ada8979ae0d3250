// How the local history is told in words: what each kept version was
// replaced by, when (relative today, a date and time before), and how much
// room the history takes. Pure functions, no UI.
import type { HistoryOrigin } from '../core-client/types';

/** A version is labelled by what replaced (or deleted) its text. */
export const ORIGIN_WORDS: Readonly<Record<HistoryOrigin, string>> = {
  typed: 'Before a save',
  outside: "Before another program's change",
  'ai-edit': 'Before an AI edit',
  'link-rewrite': 'Before links were rewritten',
  restore: 'Before a restore',
  deleted: 'Deleted',
};

/** The words for an origin; one this page does not know yet reads as a save. */
export function originWords(origin: string): string {
  return (ORIGIN_WORDS as Record<string, string>)[origin] ?? ORIGIN_WORDS.typed;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const two = (n: number) => String(n).padStart(2, '0');

/**
 * A moment as the history lists it: relative when it is today ("just now",
 * "5 minutes ago", "3 hours ago"), else its date and time in local time
 * ("14 Dec 2026, 09:05"). A time ahead of `now` (a clock set back) is "just now".
 */
export function whenWords(time: number, now: number): string {
  const at = new Date(time);
  const today = new Date(now);
  const sameDay = at.getFullYear() === today.getFullYear() && at.getMonth() === today.getMonth() && at.getDate() === today.getDate();
  if (sameDay || (time > now && time - now < 60_000)) {
    const minutes = Math.floor(Math.max(0, now - time) / 60_000);
    if (minutes < 1) return 'just now';
    if (minutes < 60) return minutes === 1 ? '1 minute ago' : `${minutes} minutes ago`;
    const hours = Math.floor(minutes / 60);
    return hours === 1 ? '1 hour ago' : `${hours} hours ago`;
  }
  return `${at.getDate()} ${MONTHS[at.getMonth()]} ${at.getFullYear()}, ${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** A size in the decimal units file managers show: "512 bytes", "4.1 kB", "12.3 MB", "1.2 GB". */
export function sizeWords(bytes: number): string {
  if (bytes < 1000) return bytes === 1 ? '1 byte' : `${bytes} bytes`;
  const units = ['kB', 'MB', 'GB', 'TB'];
  let value = bytes / 1000;
  let unit = 0;
  while (value >= 999.95 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

/** The sentence Settings shows about the history's size. */
export function historySizeSentence(bytes: number): string {
  return `Local history uses ${sizeWords(bytes)} on this computer.`;
}
