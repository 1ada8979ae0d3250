import type { ReactNode } from 'react';

/** One titled block of a Settings tab, with an optional action beside its title. */
export function Section({
  title,
  description,
  action,
  children,
}: {
  title: string;
  description?: string;
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="settings-section">
      <div className="settings-section-head">
        <div>
          <h3 className="settings-section-title">{title}</h3>
          {description && <p className="settings-section-description">{description}</p>}
        </div>
        {action}
      </div>
      {children}
    </section>
  );
}
