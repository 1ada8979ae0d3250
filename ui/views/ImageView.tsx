import { useEffect, useState } from 'react';
import { assetUrl } from '../core-client';

/** An image of the vault, scaled down to fit, through the vault-file address. */
export function ImageView({ path }: { path: string }) {
  const [url, setUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let current = true;
    setUrl(null);
    setFailed(false);
    assetUrl(path).then(
      (answer) => current && setUrl(answer),
      () => current && setFailed(true),
    );
    return () => {
      current = false;
    };
  }, [path]);
  if (failed) return <div className="centered muted small">Could not load image.</div>;
  if (!url) return <div className="image-view" />;
  return (
    <div className="image-view">
      <img src={url} alt={path} className="image-view-img" />
    </div>
  );
}
