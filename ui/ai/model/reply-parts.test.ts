import { describe, expect, it } from 'vitest';
import { cutReply, editKey, editSummary, normaliseEditPath } from './reply-parts';

const block = (tag: string, body: string) => `\`\`\`${tag}\n${body}\n\`\`\``;

describe('cutting a reply', () => {
  it('keeps the text around blocks, trimmed and in place, and reads objects and lists', () => {
    const reply = `  Here you go.\n${block('quorvane-write', '{"path": "a.md", "content": "A\\n"}')}\nAnd two more:\n${block(
      'QUORVANE-Write  ',
      '[{"path": "b.md", "content": ""}, {"path": "c.md"}, null, [1], {"path": "/d\\\\e.md", "content": "E"}]',
    )}\n\nDone. `;
    expect(cutReply(reply)).toEqual([
      { kind: 'text', text: 'Here you go.' },
      { kind: 'edit', edit: { path: 'a.md', content: 'A\n' } },
      { kind: 'text', text: 'And two more:' },
      { kind: 'edit', edit: { path: 'b.md', content: '' } },
      { kind: 'edit', edit: { path: 'd/e.md', content: 'E' } },
      { kind: 'text', text: 'Done.' },
    ]);
  });

  it.each([
    ['a block that is not JSON vanishes', `Before ${block('quorvane-write', 'not json')} after`, [{ kind: 'text', text: 'Before' }, { kind: 'text', text: 'after' }]],
    ['another fence tag stays text', block('json', '{"path": "a.md", "content": "x"}'), [{ kind: 'text', text: block('json', '{"path": "a.md", "content": "x"}') }]],
    ['a reply of nothing but an empty block is shown as received', ` ${block('quorvane-write', '[]')} `, [{ kind: 'text', text: ` ${block('quorvane-write', '[]')} ` }]],
    ['an empty reply stays one empty part', '', [{ kind: 'text', text: '' }]],
  ])('%s', (_name, reply, parts) => {
    expect(cutReply(reply)).toEqual(parts);
  });

  it.each([
    ['  notes\\idea.md ', 'notes/idea.md'],
    ['///top.md', 'top.md'],
    ['/.git/config', '.git/config'],
    ['   ', null],
    ['///', null],
  ])('the path %j is %j', (path, clean) => {
    expect(normaliseEditPath(path)).toBe(clean);
  });
});

describe('a proposal card', () => {
  it.each([
    [undefined, 'one\ntwo', 'New file · 2 lines'],
    ['same', 'same', 'No content change'],
    ['a\nb\nc', 'a', '3 → 1 lines'],
  ])('against %j, %j reads %j', (held, proposed, summary) => {
    expect(editSummary(held, proposed)).toBe(summary);
  });

  it('is keyed by turn, place among the edits and path', () => {
    expect(editKey(3, 1, 'notes/a.md')).toBe('3:1:notes/a.md');
  });
});
