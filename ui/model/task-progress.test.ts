import { describe, expect, it } from 'vitest';
import { progressText } from './task-progress';

describe('the progress line', () => {
  it.each([
    ['rewrite_links', { active: true, phase: 'write', done: 312, total: 4000 }, 'Updating links in 312 of 4,000 notes…'],
    ['rewrite_links', { active: true, phase: 'write', done: 0, total: 1 }, 'Updating links in 1 of 1 note…'],
    ['rewrite_links', { active: true, phase: 'scan', done: 2500, total: 10000 }, 'Finding links to update: 2,500 of 10,000 notes…'],
    ['rewrite_links', { active: true, phase: '', done: 0, total: 0 }, 'Updating links…'],
    ['listing', { active: true, phase: 'list', done: 45210, total: 0 }, 'Reading the vault: 45,210 items…'],
    ['listing', { active: true, phase: 'list', done: 0, total: 0 }, 'Reading the vault…'],
    ['listing', { active: false, phase: '', done: 0, total: 0 }, null],
  ] as const)('%s %j', (task, progress, text) => {
    expect(progressText(task, progress)).toBe(text);
  });
});
