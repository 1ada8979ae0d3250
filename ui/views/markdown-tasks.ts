// A task box clicked in the read mode toggles its item in the note's text.

const TASK_ITEM = /^([ \t]*(?:>[ \t]?[ \t]*)*(?:[-*+]|\d{1,9}[.)])[ \t]+\[)([ xX])(\](?:[ \t]|\r?$))/;

/** The line with its task box toggled ("[ ]" and "[x]" or "[X]"), or null when it holds no task item. */
export function toggleTaskLine(line: string): string | null {
  const match = TASK_ITEM.exec(line);
  if (!match) return null;
  return match[1] + (match[2] === ' ' ? 'x' : ' ') + match[3] + line.slice(match[0].length);
}

/** The text with the task item on its 0-based `line` toggled, or null when that line holds none. */
export function toggleTaskInText(text: string, line: number): string | null {
  const lines = text.split('\n');
  if (line < 0 || line >= lines.length) return null;
  const toggled = toggleTaskLine(lines[line]);
  if (toggled === null) return null;
  lines[line] = toggled;
  return lines.join('\n');
}
