import { useEffect, useState } from 'react';
import { assetUrl, coreClient } from '../core-client';
import { sizeWords } from '../model/history-words';
import './note-view.css';

/** The size in bytes a file stamp ("size:mtime:ctime:inode") records, or null when it records none. */
export function sizeOfStamp(stamp: string | null | undefined): number | null {
  const field = stamp?.split(':', 1)[0] ?? '';
  return /^\d+$/.test(field) ? Number(field) : null;
}

interface Shown {
  url: string | null;
  failed: boolean;
  /** Pixels, once the image has decoded. */
  pixels: { width: number; height: number } | null;
  bytes: number | null;
}

const NOTHING: Shown = { url: null, failed: false, pixels: null, bytes: null };

/**
 * An image of the vault under a header like a note's (its path, its pixels
 * and its size on disk), scaled down to fit, through the vault-file address.
 */
export function ImageView({ path }: { path: string }) {
  const [shown, setShown] = useState<Shown>(NOTHING);
  useEffect(() => {
    let current = true;
    setShown(NOTHING);
    const update = (change: Partial<Shown>) => current && setShown((before) => ({ ...before, ...change }));
    assetUrl(path).then(
      (url) => update({ url }),
      () => update({ failed: true }),
    );
    // One stat: the stamp the watcher compares already carries the size.
    coreClient.statFiles([path]).then(
      (stamps) => update({ bytes: sizeOfStamp(stamps[path]) }),
      () => {},  // no stamps (a browser): the header shows no size
    );
    return () => {
      current = false;
    };
  }, [path]);
  const { url, failed, pixels, bytes } = shown;
  const facts = [pixels && `${pixels.width} × ${pixels.height} px`, bytes !== null && sizeWords(bytes)].filter(Boolean).join(' · ');
  let body;
  if (failed) body = <div className="centered muted small">Could not load image.</div>;
  else if (!url) body = null;
  else {
    body = (
      <img
        src={url}
        alt={path}
        className="image-view-img"
        onLoad={(event) => {
          // Read now: the event's target is gone by the time the update runs.
          const pixels = { width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight };
          setShown((before) => ({ ...before, pixels }));
        }}
        onError={() => setShown((before) => ({ ...before, failed: true }))}
      />
    );
  }
  return (
    <div className="image-pane">
      <div className="note-header">
        <span className="note-path" title={path}>
          {path}
        </span>
        <span className="image-facts" data-testid="image-facts">
          {facts}
        </span>
      </div>
      <div className="image-view">{body}</div>
    </div>
  );
}
