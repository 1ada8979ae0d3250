// The icon beside a file or folder name everywhere in the window. Purely
// decorative (the name next to it says everything), so hidden from assistive
// technology.
import { File, Folder, FolderOpen } from 'lucide-react';
import type { ReactNode } from 'react';
import { useColorIcons } from '../theme/context';
import { iconSpecFor, type FileIconKind, type GlyphName } from './file-icons';

const WHITE = '#FFFFFF';

// Eight short spokes around the gear's hub.
const GEAR_SPOKES = Array.from({ length: 8 }, (_, i) => {
  const angle = (i * Math.PI) / 4;
  const point = (r: number) => `${(8 + r * Math.cos(angle)).toFixed(2)} ${(8 + r * Math.sin(angle)).toFixed(2)}`;
  return `M${point(3.45)}L${point(4.9)}`;
}).join('');

// Each glyph in the 16×16 box, stroked white unless it fills.
const GLYPHS: Record<GlyphName, ReactNode> = {
  markdown: <path d="M4.25 5.25h7.5M4.25 8h7.5M4.25 10.75h4.5" />,
  text: <path d="M4.75 5.25h6.5M4.75 8h6.5M4.75 10.75h3.75" />,
  database: (
    <>
      <ellipse cx="8" cy="4.9" rx="3.6" ry="1.5" />
      <path d="M4.4 4.9v6.2a3.6 1.5 0 0 0 7.2 0V4.9M4.4 8a3.6 1.5 0 0 0 7.2 0" />
    </>
  ),
  markup: <path d="M6 4.75 3.5 8 6 11.25M10 4.75 12.5 8 10 11.25" />,
  cfml: (
    <>
      <path d="M5.75 4.75 3.25 8l2.5 3.25M10.25 4.75 12.75 8l-2.5 3.25" />
      <rect x="7" y="7" width="2" height="2" fill={WHITE} stroke="none" />
    </>
  ),
  script: (
    <path d="M6.5 4.25c-1 0-1.25.5-1.25 1.5v1c0 .75-.4 1.25-1 1.25.6 0 1 .5 1 1.25v1c0 1 .25 1.5 1.25 1.5M9.5 4.25c1 0 1.25.5 1.25 1.5v1c0 .75.4 1.25 1 1.25-.6 0-1 .5-1 1.25v1c0 1-.25 1.5-1.25 1.5" />
  ),
  types: <path d="M4.5 4.5h7M8 4.5v7M6.5 11.5h3" />,
  python: (
    <>
      <circle cx="6.48" cy="6.48" r="2.15" />
      <circle cx="9.52" cy="9.52" r="2.15" />
    </>
  ),
  data: <path d="M6.5 4.25C5 5.25 5 10.75 6.5 11.75M9.5 4.25c1.5 1 1.5 6.5 0 7.5" />,
  style: <path d="M6.9 4.25 5.9 11.75M10.1 4.25l-1 7.5M4.5 6.5h7.25M4.25 9.5h7.25" />,
  shell: <path d="M4.25 5.25 7 8l-2.75 2.75M8.5 10.75h3.25" />,
  config: (
    <>
      <circle cx="8" cy="8" r="2.1" />
      <path d={GEAR_SPOKES} />
    </>
  ),
  image: (
    <>
      <rect x="3.25" y="3.75" width="9.5" height="8.5" rx="1.25" />
      <circle cx="6.4" cy="6.6" r="1" fill={WHITE} stroke="none" />
      <path d="M3.5 11.25 6.75 8.25l1.75 1.5 1.5-1.25 2.5 2.25" />
    </>
  ),
  php: (
    <>
      <ellipse cx="8" cy="8" rx="5.25" ry="3.25" />
      <path d="M6.75 10V6.25h1.5a1.1 1.1 0 0 1 0 2.2h-1.5" strokeWidth={1.1} />
    </>
  ),
  file: <path d="M4.5 3.25h4.25L11.5 6v6.75h-7zM8.75 3.25V6h2.75" />,
};

function ColoredFolder({ open }: { open: boolean }) {
  if (open) {
    return (
      <>
        <path d="M1.5 12.5V3.75a1 1 0 0 1 1-1h3.3l1.5 1.5h5.2a1 1 0 0 1 1 1V12.5z" fill="#C9A227" />
        <path d="M3.6 6.75h11.4l-2.1 6H1.5z" fill="#E0B24A" />
      </>
    );
  }
  return (
    <>
      <path d="M1.5 12.25v-8.5a1 1 0 0 1 1-1h3.3l1.5 1.5h6.2a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z" fill="#E0B24A" />
      <path d="M1.5 6.25h13" stroke="#C9A227" strokeWidth={1} />
    </>
  );
}

export interface FileIconProps {
  /** A file name or a vault-relative path; backslashes count as separators. */
  name: string;
  kind?: FileIconKind;
  /** Only folders open. */
  open?: boolean;
  /** Square size in pixels. */
  size?: number;
  className?: string;
}

export function FileIcon({ name, kind = 'file', open = false, size = 16, className }: FileIconProps) {
  const spec = iconSpecFor(name, kind, open, useColorIcons());
  const classes = className ? `file-icon ${className}` : 'file-icon';

  if (spec.type === 'outline') {
    const Outline = spec.shape === 'file' ? File : spec.shape === 'folder' ? Folder : FolderOpen;
    return (
      <Outline
        size={size}
        strokeWidth={1.75}
        color="var(--cv-muted)"
        aria-hidden="true"
        focusable="false"
        className={classes}
        style={{ flex: 'none' }}
      />
    );
  }

  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 16 16"
      aria-hidden="true"
      focusable="false"
      className={classes}
      style={{ flex: 'none' }}
    >
      {spec.type === 'folder' ? (
        <ColoredFolder open={spec.open} />
      ) : (
        <>
          <rect width="16" height="16" rx="3" fill={spec.color} />
          {spec.type === 'label' ? (
            <text
              x="8"
              y="11"
              textAnchor="middle"
              fill={WHITE}
              fontFamily="ui-sans-serif, system-ui, sans-serif"
              fontWeight={700}
              fontSize={spec.fontSize}
            >
              {spec.label}
            </text>
          ) : (
            <g fill="none" stroke={WHITE} strokeWidth={1.35} strokeLinecap="round" strokeLinejoin="round">
              {GLYPHS[spec.glyph]}
            </g>
          )}
        </>
      )}
    </svg>
  );
}
