import { describe, expect, it } from 'vitest';
import { Failure, messageOf, type FailureKind } from './failure';

// As the core client makes a command's failure from the bridge's answer.
const fromCore = (message: string, kind: FailureKind, system?: string) => new Failure(message, kind, system ?? null);

describe('what a failure says', () => {
  it.each([
    // The system's text, marked by the core: the app's words, the text kept only where it helps.
    [fromCore('No such file or directory (os error 2)', 'not-found', 'ENOENT'),
      'This note is no longer on disk. It may have been moved or deleted by another program.'],
    [fromCore('Not a directory (os error 20)', 'not-found', 'ENOTDIR'),
      'This note is no longer on disk. It may have been moved or deleted by another program.'],
    [fromCore('Permission denied (os error 13)', 'permission', 'EACCES'),
      'Quorvane is not allowed to open or change this item. Check its permissions, then try again.'],
    [fromCore('No space left on device (os error 28)', 'other', 'ENOSPC'), 'The disk is full. Free some space, then try again.'],
    [fromCore('Input/output error (os error 5)', 'other', 'EIO'),
      'The disk could not be read or written. It may be failing, or it was removed.\nDetails: Input/output error (os error 5)'],
    // A link refused on the way out comes as ELOOP; its kind says more.
    [fromCore('Too many levels of symbolic links (os error 40)', 'escapes', 'ELOOP'),
      'This path leads outside the vault through a link, so Quorvane does not follow it.'],
    [fromCore('Too many levels of symbolic links (os error 40)', 'other', 'ELOOP'), 'The path goes round a loop of links and leads nowhere.'],
    // An errno the table does not name: the words of its kind, with the system's text.
    [fromCore('Operation canceled (os error 125)', 'other', 'ECANCELED'), 'The system refused to do this.\nDetails: Operation canceled (os error 125)'],
    [fromCore('Weird (os error 4000)', 'not-found', 'E4000'),
      'This note is no longer on disk. It may have been moved or deleted by another program.'],
    // The core's own sentences stand, whatever their kind.
    [fromCore('“a.md” is no longer on disk: another program moved or deleted it.', 'not-found'),
      '“a.md” is no longer on disk: another program moved or deleted it.'],
    [fromCore('Path escapes vault directory', 'escapes'), 'Path escapes vault directory'],
    [fromCore('The file is larger than 50 MB, too large to open as text', 'too-large'), 'The file is larger than 50 MB, too large to open as text'],
    // Something that only looks like a mark is not one.
    [fromCore('raw', 'other', 'rm -rf'), 'raw'],
    [{ message: 'a bare object', kind: 'not-found', system: 'ENOENT' },
      'This note is no longer on disk. It may have been moved or deleted by another program.'],
    [new Failure('made on the page', 'not-found'), 'made on the page'],
  ])('%#: %s', (error, words) => {
    expect(messageOf(error, 'fallback')).toBe(words);
  });

  it('answers the fallback only for a failure without words', () => {
    expect([messageOf(new Error(''), 'Could not open that file'), messageOf(null, 'F'), messageOf('', 'F'), messageOf({ message: '' }, 'F')])
      .toEqual(['Could not open that file', 'F', 'F', 'F']);
    // A marked failure always has words, even with an empty text.
    expect(messageOf(fromCore('', 'not-found', 'ENOENT'), 'F')).toBe('This note is no longer on disk. It may have been moved or deleted by another program.');
  });

});
