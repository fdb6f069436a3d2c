// The base of the launcher-side windows: a background picture drawn once
// or tiled, a window shaped by a colour key of that picture, a text drawn
// at a fixed point, scaling to the screen's pixel density at creation,
// switchable background erasing, and help requests routed to the HTML
// help.
#pragma once

#include <QRegion>

#include "platform/vcl/forms.h"
#include "platform/vcl/picture.h"

using TScaledEvent = TDelegate<void(TObject* Sender, int NewPixelsPerInch, int OldPixelsPerInch)>;

class TExtForm : public TForm {
  KV_CLASS(TExtForm, TForm)
 public:
  explicit TExtForm(TComponent* AOwner);

  // Its changes run BackgroundChanged.
  TPicture Background;
  // The picture has a positive size (kept by BackgroundChanged).
  bool HasBackground = false;
  bool TileBackground = false;
  bool ColorKeyRegion = false;
  TColor TransparentColor = 0xFF00FF;
  bool ShowCaptionText = false;
  TFont CaptionFont;
  int CaptionLeft = 10, CaptionTop = 10;
  // Off: the window's background is not cleared before painting (no
  // flicker under a full background picture).
  bool EraseBackground() const noexcept { return FEraseBackground; }
  void SetEraseBackground(bool Value);
  bool HTMLHelp = true;
  TScaledEvent OnScaled;

  // Scales the form and its controls by PixelsPerInch/96 and fires
  // OnScaled; nothing at 96. The constructor runs it with the screen's
  // resolution.
  void ScaleToScreen();
  void ScaleToScreen(int PixelsPerInch);
  void BackgroundChanged(TObject* Sender = nullptr);
  // Shapes the window by the colour key when there is a background and
  // ColorKeyRegion; without a background the shape is cleared.
  void UpdateWindowRegion();
  // The shape UpdateWindowRegion gives; empty for none.
  QRegion ColorKeyShape() const;
  // The points the background picture is drawn at.
  std::vector<TPoint> BackgroundOrigins() const;

  void PaintWindow(TPaintCanvas& Canvas) override;
  void HelpRequested(TControl* Control) override;

 protected:
  virtual void DoScaled(int NewPixelsPerInch, int OldPixelsPerInch);

 private:
  bool FEraseBackground = true;
};
