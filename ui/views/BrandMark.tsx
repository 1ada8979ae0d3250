import logoUrl from '../assets/quorvane.png';

/** The application's pixel-art leaf, never smoothed, never dragged or selected. */
export function BrandMark({ size = 16, alt = '' }: { size?: number; alt?: string }) {
  return (
    <img
      src={logoUrl}
      width={size}
      height={size}
      alt={alt}
      draggable={false}
      className="brand-mark"
      // WebKit still wants the prefixed user-select.
      style={{ imageRendering: 'pixelated', userSelect: 'none', WebkitUserSelect: 'none', flex: 'none' }}
    />
  );
}
