// The bar under the tabs while an AI edit is being previewed: which file, and
// the two ways out of the preview.
import { Check, LoaderCircle, RotateCcw, Sparkles } from 'lucide-react';
import { useSyncExternalStore } from 'react';
import { baseName } from '../../model/file-kinds';
import { useObservable, useServices } from '../../services/services';

export function PreviewBanner() {
  const { proposals, editor } = useServices();
  const { active, banner } = useSyncExternalStore(proposals.subscribe, proposals.get);
  const { mainView, activePath } = useObservable(editor);
  // Of another workspace's vault: nothing here to approve or revert until it is shown again.
  if (!active || mainView !== 'editor' || !proposals.previewHere()) return null;
  const busy = banner !== null;
  return (
    <div className="preview-banner" role="region" aria-label="AI suggested changes">
      <Sparkles size={14} className="chat-accent" aria-hidden="true" />
      <span className="preview-banner-title">AI suggested changes</span>
      <span className="preview-banner-text">
        {activePath === active.path ? (
          <>
            Review <span className="mono">{baseName(active.path)}</span> below, then approve or revert.
          </>
        ) : (
          <>
            Preview open in editor: <span className="mono">{active.path}</span>{' '}
            <button type="button" className="link-button" onClick={() => void editor.openFile(active.path, true)}>
              Open file
            </button>
          </>
        )}
      </span>
      <span className="flex-space" />
      <button type="button" className="button" disabled={busy} onClick={() => void proposals.revert()}>
        {banner === 'revert' ? <LoaderCircle size={13} className="spin" aria-hidden="true" /> : <RotateCcw size={13} aria-hidden="true" />} Revert
      </button>
      <button type="button" className="button button-primary" disabled={busy} onClick={() => void proposals.approve()}>
        {banner === 'approve' ? <LoaderCircle size={13} className="spin" aria-hidden="true" /> : <Check size={13} aria-hidden="true" />} Approve
      </button>
    </div>
  );
}

