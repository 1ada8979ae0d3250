// The body of the links sidebar: the active file's tags, the wiki links it
// holds and the files that link to it.
import type { ReactNode } from 'react';
import type { LinksRecord } from '../model/links-record';
import './links-panel.css';
import { baseName } from '../model/file-kinds';
import { splitAnchor } from '../model/wiki-links';

export interface LinksPanelProps {
  record: LinksRecord | null;
  onNavigate(path: string, anchor?: string): void;
}

export function LinksPanel({ record, onNavigate }: LinksPanelProps) {
  if (!record) {
    return (
      <div className="links-body">
        <p className="links-none">Select a note to see links.</p>
      </div>
    );
  }
  return (
    <div className="links-body">
      <Section heading="Tags" empty="No tags" count={record.tags.length}>
        <div className="links-tags">
          {record.tags.map((tag) => (
            <span key={tag} className="links-tag">
              #{tag}
            </span>
          ))}
        </div>
      </Section>
      <Section heading="Links out" empty="No outgoing links" count={record.outgoing.length}>
        {record.outgoing.map((link, index) => {
          const path = link.path;
          // One entry per occurrence: the same link twice is listed twice.
          return path === null ? (
            <span key={index} className="links-entry links-unresolved" title="Unresolved link">
              {link.label}
            </span>
          ) : (
            <button key={index} type="button" className="links-entry links-out" onClick={() => onNavigate(path, anchorOf(link.label, path))}>
              {link.label}
            </button>
          );
        })}
      </Section>
      <Section heading="Linked mentions" empty="Nothing links here yet" count={record.backlinks.length}>
        {record.backlinks.map((path) => (
          // The whole path as the tooltip, for when the line cuts it.
          <button key={path} type="button" className="links-entry links-mention" title={path} onClick={() => onNavigate(path)}>
            {path}
          </button>
        ))}
      </Section>
    </div>
  );
}

function Section({ heading, empty, count, children }: { heading: string; empty: string; count: number; children: ReactNode }) {
  return (
    <section className="links-section" aria-label={heading}>
      <h3 className="links-heading">{heading}</h3>
      {count === 0 ? <p className="links-empty">{empty}</p> : children}
    </section>
  );
}

/** The heading or block a link out points at inside its file, when its file's own name holds no "#". */
function anchorOf(label: string, path: string): string {
  return baseName(path).includes('#') ? '' : splitAnchor(label).anchor;
}

