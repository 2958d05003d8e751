// The format commands of the window: turns, mirrors and resizes change the working copy at once
// and become steps of the change list, so that saving and the command line replay them.
#include "controller/Document.h"

namespace kv {

bool TDocument::ApplyFormatChange(std::unique_ptr<TCustomFormChange> change) {
  if (!PictureLoaded || OrigBitmap2.Empty() || !change) return false;
  if (view_.SetWaitCursor) view_.SetWaitCursor(true);
  // The change moves the optical centre in full-resolution coordinates, as the replay does.
  const OpticalCentre previewCentre = PreviewProcess.Centre();
  PreviewProcess.SetOpticalCentre(FullResolutionCentre());
  // A change that cannot be applied refuses before it touches the picture and is not appended.
  const bool applied =
      Guarded([&] { ApplyAndAppend(Changes, std::move(change), OrigBitmap2, PreviewProcess); });
  if (!applied) {
    PreviewProcess.SetOpticalCentre(previewCentre);
    if (view_.SetWaitCursor) view_.SetWaitCursor(false);
    return false;
  }
  Faktor = AnpassenFaktor();
  OrigBitmap2NeuAnzeigen(false);
  if (view_.SetWaitCursor) view_.SetWaitCursor(false);
  return true;
}

}  // namespace kv
