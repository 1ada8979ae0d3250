// The Welcome note written into a new vault that has none.
import { failureKind } from '../base/failure';
import type { Session } from '../store/workspaces';
import { DEFAULT_SHORTCUTS, formatChord, type ShortcutActionId } from '../commands/chords';

// Written with the chords the actions have by default, in the form the rest of the window shows them.
const key = (id: ShortcutActionId) => formatChord(DEFAULT_SHORTCUTS[id]);

export const WELCOME_PATH = 'Welcome.md';

export const WELCOME_SESSION: Readonly<Session> = Object.freeze({
  tabs: [WELCOME_PATH],
  activePath: WELCOME_PATH,
  previewPath: null,
});

export const WELCOME_TEXT = `# Welcome to Quorvane

Your notes live as **real files** on disk — \`.md\`, \`.sql\`, \`.ts\`, \`.cfm\`, and more. Syntax highlighting comes from the built-in code editor, not from fenced code blocks inside markdown.

## Quick start

- Use the **sidebar** to browse, create, and organize notes and folders.
- **Click** a file to preview it; **click again** (or double-click a preview tab) to pin it open.
- Edits save automatically; **${key('save')}** saves immediately.
- Switch **workspaces** from the menu in the bottom-left corner of the sidebar — each workspace is its own vault folder.

## Link notes together

Type wiki-style links in any file:

\`\`\`
[[Another note]]
\`\`\`

Unresolved links appear dotted; click a resolved link to jump there. When you rename or move a file, Quorvane updates links across your vault.

Try linking to a new note: [[My first note]]

## Tags

Add \`#tags\` anywhere in a file (e.g. #ideas #project). Open a note and check the **Links** panel on the right for tags, backlinks, and outgoing links.

## Keyboard shortcuts

| Shortcut | Action |
| --- | --- |
| ${key('quickSwitcher')} | Jump to note (quick switcher) |
| ${key('commandPalette')} | Command palette |
| ${key('toggleAiChat')} | AI chat |
| ${key('toggleVault')} | Toggle vault sidebar |
| ${key('toggleLinks')} | Toggle links sidebar |
| ${key('togglePreview')} | Toggle read / edit (markdown & HTML) |
| ${key('settings')} | Settings |
| ${key('newFile')} | New file |
| ${key('newFolder')} | New folder |

Customize shortcuts in **Settings → Shortcuts**.

## HTML notes

Create \`.html\` files in your vault. In **read mode**, Quorvane renders them in a live preview. Link a stylesheet from the same folder:

\`\`\`html
<link rel="stylesheet" href="styles.css">
\`\`\`

Relative paths resolve from the HTML file's location. Use the **eye icon** (upper right) or **${key('togglePreview')}** to switch between read and edit.

## AI chat

Press **${key('toggleAiChat')}** to ask questions about your vault — summaries, connections, where something is mentioned, or help drafting from existing notes. Add an API key under **Settings → AI**. Chat history is saved on this device.

When **Allow file edits** is on, the assistant can propose changes. Click **Preview** in chat to apply them temporarily in the editor, then **Approve** or **Revert** from the banner above the note.

Type **@** in the chat input to tag a file, or drag a note from the sidebar into the chat area. Tagged files are included as context for your question.

## Search & commands

- **${key('quickSwitcher')}** searches file names and note contents.
- **${key('commandPalette')}** opens the command palette for actions like creating files, switching workspaces, and opening settings.

## Themes

**Settings → Theme** offers several palettes and optional per-color overrides. Icons can reflect file types when enabled.

---

Delete this file anytime — it is yours. Your vault folder is plain files, so you can edit them outside Quorvane too; changes sync when you switch back to the app.
`;

/**
 * Writes the Welcome note unless anything at all is at its path. A note
 * that exists but cannot be read (not UTF-8, say) is left alone: it is the
 * user's, and creating is exclusive.
 */
export async function ensureWelcomeNote(client: {
  createFile(path: string, content: string): Promise<unknown>;
}): Promise<{ created: boolean }> {
  try {
    await client.createFile(WELCOME_PATH, WELCOME_TEXT);
    return { created: true };
  } catch (error) {
    if (failureKind(error) === 'exists') return { created: false };
    throw error;
  }
}
