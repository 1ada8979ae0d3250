// The tags, links and backlinks of the file shown, for the links panel. It
// follows the editor group: a record is asked for whenever another file is
// shown (or the editor comes back from Settings), and only the answer to the
// newest request is kept.
import { Observable } from '../base/observable';
import type { EditorGroup, EditorState } from './editor-group';
import type { LinksRecord } from './links-record';
import type { VaultFinder } from './vault-finder';

export class ActiveLinks extends Observable<{ linksData: LinksRecord | null }> {
  /** Counts records asked for, so that one answered after the active file moved on is dropped. */
  private request = 0;
  /** The file the shown record belongs to. */
  private linksPath: string | null = null;
  /** Whether a record was asked for since the last `clear`. */
  private asked = false;
  private seen: Pick<EditorState, 'activePath' | 'mainView'>;

  constructor(
    private readonly editor: EditorGroup,
    private readonly finder: Pick<VaultFinder, 'linksFor'>,
  ) {
    super({ linksData: null });
    this.seen = { activePath: editor.get().activePath, mainView: editor.get().mainView };
    editor.subscribe(() => this.follow());
  }

  private follow(): void {
    const before = this.seen;
    const { activePath, mainView } = this.editor.get();
    this.seen = { activePath, mainView };
    const moved = before.activePath !== activePath;
    const backToFiles = before.mainView !== 'editor' && mainView === 'editor';
    if (!moved && !backToFiles) return;
    // Whatever is on its way belongs to the file shown before.
    this.request += 1;
    if (activePath === null) {
      this.linksPath = null;
      this.show(null);
    } else if (mainView === 'editor') {
      // While Settings shows, the panel keeps the last record.
      this.requestLinks(activePath);
    }
  }

  /** The record shown was another session's, even for a file of the same name. */
  clear(): void {
    this.request += 1;
    this.linksPath = null;
    this.asked = false;
    this.show(null);
  }

  /** After `clear`: asks for the shown file's record unless following the editor already did. */
  askIfNotAsked(): void {
    const { activePath, mainView } = this.editor.get();
    if (!this.asked && activePath !== null && mainView === 'editor') this.requestLinks(activePath);
  }

  /** A write of `path` reached the disk: the shown file's links may have changed with it. */
  savedFile(path: string): void {
    const { activePath, mainView } = this.editor.get();
    if (path === activePath && mainView === 'editor') this.requestLinks(path);
  }

  private requestLinks(path: string): void {
    this.asked = true;
    const request = ++this.request;
    this.finder.linksFor(path).then(
      (record) => {
        if (request !== this.request) return;
        this.linksPath = path;
        this.show(record);
      },
      () => {
        // Nothing known about this file: another file's record would mislead.
        if (request !== this.request || this.linksPath === path) return;
        this.linksPath = null;
        this.show(null);
      },
    );
  }

  private show(linksData: LinksRecord | null): void {
    if (this.get().linksData !== linksData) this.set({ linksData });
  }
}
