// The Theme tab of Settings: palette choice, per-colour overrides of the
// current palette with a live preview, and the file-icon preference.
import { useState, type ReactNode } from 'react';
import { useThemeServiceOr, useThemeState } from '../../theme/context';
import { Switch } from '../../widgets/Switch';
import type { ThemeService } from '../../theme/theme-service';
import {
  THEMES,
  THEME_COLOR_DEFAULTS,
  THEME_COLOR_FIELDS,
  hexForColorInput,
  normalizeHex,
  type ThemeColorField,
  type ThemeColors,
} from '../../theme/themes';
import './theme-tab.css';

function Section({ title, description, children }: { title: string; description?: string; children: ReactNode }) {
  return (
    <section className="theme-section">
      <h3 className="theme-section-title">{title}</h3>
      {description && <p className="theme-section-description">{description}</p>}
      {children}
    </section>
  );
}

/** The tab's content; the service comes from the prop or, without one, from ThemeContext. */
export function ThemeTab({ service: given }: { service?: ThemeService }) {
  const service = useThemeServiceOr(given);
  const state = useThemeState(service);
  const { theme, themeId, themeColors, hasCustomColors, colorIcons } = state;
  const defaults = THEME_COLOR_DEFAULTS[themeId];

  return (
    <div className="theme-tab">
      <Section title="Color palette" description="Choose a base theme, then customize individual colors below.">
        <div className="theme-cards">
          {THEMES.map((t) => {
            const active = t.id === themeId;
            return (
              <button
                key={t.id}
                type="button"
                className={active ? 'theme-card active' : 'theme-card'}
                aria-pressed={active}
                onClick={() => service.setThemeId(t.id)}
              >
                <span className="theme-card-swatches" aria-hidden="true">
                  {t.swatches.map((color, i) => (
                    <span key={i} className="theme-card-swatch" style={{ background: color }} />
                  ))}
                </span>
                <span className="theme-card-heading">
                  <span className="theme-card-name">{t.name}</span>
                  {active && <span className="theme-card-active">Active</span>}
                </span>
                <span className="theme-card-description">{t.description}</span>
              </button>
            );
          })}
        </div>
      </Section>

      <Section
        title="Custom colors"
        description={`Fine-tune the ${theme.name} palette with hex values or a color picker. Changes apply immediately.`}
      >
        <div className="theme-custom-box">
          <div className="theme-custom-header">
            <div>
              <div className="theme-custom-title">Customize {theme.name}</div>
              <div className="theme-custom-line">
                Override individual colors with a picker or hex value. Saved per template.
              </div>
            </div>
            {hasCustomColors && (
              <button type="button" className="button" onClick={() => service.resetThemeColors()}>
                Reset all
              </button>
            )}
          </div>
          <div className="theme-color-grid">
            {THEME_COLOR_FIELDS.map((field) => (
              <ColorEditor
                // A fresh editor per theme, so no draft carries over to another palette.
                key={`${themeId}:${field.key}`}
                field={field}
                color={themeColors[field.key]}
                defaultColor={defaults[field.key]}
                onApply={(value) => service.setThemeColor(field.key, value)}
              />
            ))}
          </div>
          <Preview colors={themeColors} />
        </div>
      </Section>

      <Section title="File icons" description="How files appear in the vault tree.">
        <div className="theme-switch-row">
          <div>
            <div className="theme-switch-title">Color file icons</div>
            <div className="theme-switch-line">Colored icons mark files by type. Off uses simple file and folder icons.</div>
          </div>
          <Switch checked={colorIcons} onChange={(on) => service.setColorIcons(on)} label="Color file icons" />
        </div>
      </Section>
    </div>
  );
}

function ColorEditor({
  field,
  color,
  defaultColor,
  onApply,
}: {
  field: ThemeColorField;
  color: string;
  defaultColor: string;
  onApply: (value: string) => void;
}) {
  // The text field edits a draft; null means it shows the current colour.
  const [draft, setDraft] = useState<string | null>(null);
  const custom = (normalizeHex(color) ?? color) !== defaultColor;

  const commit = () => {
    if (draft === null) return;
    const normalized = normalizeHex(draft);
    setDraft(null);
    if (normalized !== null) onApply(normalized);
  };

  return (
    <div className="theme-color-editor">
      <div className="theme-color-label">
        <span>{field.label}</span>
        {custom && <span className="theme-color-custom">Custom</span>}
      </div>
      {field.hint && <div className="theme-color-hint">{field.hint}</div>}
      <div className="theme-color-inputs">
        <input
          type="color"
          className="theme-color-picker"
          aria-label={`${field.label} color picker`}
          value={hexForColorInput(color)}
          onChange={(event) => onApply(event.target.value)}
        />
        <input
          type="text"
          className="theme-color-hex"
          aria-label={`${field.label} hex value`}
          spellCheck={false}
          value={draft ?? color}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') commit();
          }}
          onBlur={commit}
        />
        {custom && (
          <button
            type="button"
            className="theme-color-reset"
            title="Reset to template default"
            aria-label={`Reset ${field.label} to template default`}
            onClick={() => onApply(defaultColor)}
          >
            ↺
          </button>
        )}
      </div>
    </div>
  );
}

function Preview({ colors }: { colors: ThemeColors }) {
  const divider = `1px solid ${colors.border}`;
  return (
    <div className="theme-preview">
      <div className="theme-preview-title">Preview</div>
      <div className="theme-preview-strip" style={{ background: colors.bg, color: colors.text, border: divider }}>
        <div className="theme-preview-column" style={{ background: colors.surface, borderRight: divider }}>
          <div style={{ fontWeight: 500 }}>Sidebar</div>
          <div style={{ color: colors.muted }}>muted label</div>
        </div>
        <div className="theme-preview-column" style={{ borderRight: divider }}>
          <div>Editor text</div>
          <div style={{ color: colors.amber }}>accent link</div>
        </div>
        <div className="theme-preview-column" style={{ borderRight: divider }}>
          <span className="theme-preview-chip" style={{ background: colors.surface2, color: colors.teal }}>
            chip
          </span>
        </div>
        <div className="theme-preview-column" style={{ background: colors.surface2 }}>
          <div style={{ color: colors.teal }}>saved</div>
          <div className="theme-preview-bar" style={{ background: colors.border }} />
        </div>
      </div>
    </div>
  );
}
