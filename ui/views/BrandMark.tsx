import logoUrl from '../assets/quorvane.png';

/** The application's pixel-art leaf, never smoothed. */
export function BrandMark({ size = 16, alt = '' }: { size?: number; alt?: string }) {
  return (
    <img
      src={logoUrl}
      width={size}
      height={size}
      alt={alt}
      draggable={false}
      className="brand-mark"
      style={{ imageRendering: 'pixelated', userSelect: 'none' }}
    />
  );
}
