// A page control that paints its tabs and surroundings over a background
// picture or colour (the configuration window).
#pragma once

#include "platform/vcl/page_control.h"
#include "platform/vcl/picture.h"

enum class TBackgroundOffset : uint8_t { boParent, boImage };
using enum TBackgroundOffset;

class TPageControlEx : public TPageControl {
  KV_CLASS(TPageControlEx, TPageControl)
 public:
  explicit TPageControlEx(TComponent* AOwner);

  TPicture& Background() noexcept { return FBackground; }
  // Copied from Value (null empties it).
  void SetBackground(TPicture* Value);
  TColor BackgroundColor() const noexcept { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value);
  // boParent: the picture is the parent's, so the control shows the part
  // under its own position; boImage: from the picture's corner.
  TBackgroundOffset BackgroundOffset() const noexcept { return FBackgroundOffset; }
  void SetBackgroundOffset(TBackgroundOffset Value);

  void Paint(TPaintCanvas& Canvas) override;

 protected:
  void Change() override;
  void ApplyBounds() override;

 private:
  void PaintBackground(TPaintCanvas& Canvas);
  void PaintTab(TPaintCanvas& Canvas, int Index, bool Selected, bool RightOfSelected);
  void BackgroundChanged(TObject*) { Invalidate(); }
  TPicture FBackground;
  TColor FBackgroundColor = clBtnFace;
  TBackgroundOffset FBackgroundOffset = boParent;
};
