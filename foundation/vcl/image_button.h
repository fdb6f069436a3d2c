// A button drawn from pictures: normal, mouse over, pressed or latched,
// disabled. It can carry a centred caption with a shadow, shape its window
// to the non-transparent pixels of its normal picture, close a modal form
// with a modal result, and latch in a group (one button down at a time).
#pragma once

#include <QRegion>
#include <string>

#include "platform/vcl/custom_control.h"
#include "platform/vcl/modal_results.h"
#include "platform/vcl/picture.h"

enum class TImageButtonState : uint8_t { bsUp, bsPressed, bsHot, bsLatched };

class TImageButton : public TCustomControl {
  KV_CLASS(TImageButton, TCustomControl)
 public:
  explicit TImageButton(TComponent* AOwner);

  TPicture& ImageNormal() noexcept { return FImageNormal; }
  TPicture& ImageOver() noexcept { return FImageOver; }
  TPicture& ImageDown() noexcept { return FImageDown; }
  TPicture& ImageDisabled() noexcept { return FImageDisabled; }
  // Copy the given picture; null is ignored.
  void SetImageNormal(TPicture* Value);
  void SetImageOver(TPicture* Value);
  void SetImageDown(TPicture* Value);
  void SetImageDisabled(TPicture* Value);

  bool Stretch() const noexcept { return FStretch; }
  void SetStretch(bool Value);
  // Shapes the window to the normal picture's pixels that are not
  // TransparentColor.
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  TColor TransparentColor() const noexcept { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  int CaptionDownOffset = 1;
  bool ShadowCaption() const noexcept { return FShadowCaption; }
  void SetShadowCaption(bool Value);
  TColor ShadowColor() const noexcept { return FShadowColor; }
  void SetShadowColor(TColor Value);
  int ShadowOffset() const noexcept { return FShadowOffset; }
  void SetShadowOffset(int Value);
  TColor FocusColor() const noexcept { return FFocusColor; }
  void SetFocusColor(TColor Value);
  int FocusLeft = 2, FocusTop = 2, FocusRight = 2, FocusBottom = 2;

  int GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(int Value);
  bool Down() const noexcept { return FDown; }
  // Outside a group a button never stays down; a latched group button is
  // released only by another one of its group, or with AllowAllUp.
  void SetDown(bool Value);
  bool AllowAllUp() const noexcept { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  TModalResult ModalResult = mrNone;
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);

  // The parent form's modal result, then OnClick.
  void Click() override;

  TImageButtonState ButtonState() const noexcept { return FState; }
  // The picture the current state shows.
  const TPicture& CurrentPicture() const;
  // What the window's shape is built from: the button's rectangle less the
  // transparent runs of the normal picture; empty when not shaped.
  QRegion BuildRegion() const;

  TNotifyEvent OnMouseEnter, OnMouseLeave;

  void Paint(TPaintCanvas& Canvas) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void Resize() override;
  void EnabledChanged() override;

 protected:
  void CaptionChanged() override { Invalidate(); }
  void ApplyBounds() override;

 private:
  void PictureChanged(TObject*) { Invalidate(); }
  void NormalChanged(TObject*);
  void UpdateRegion();
  void NotifyGroup();
  // Another button of the parent went down or changed AllowAllUp.
  void ButtonPressed(int Group, TImageButton* Sender);
  bool Inside(int X, int Y) const { return X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight(); }

  TPicture FImageNormal, FImageOver, FImageDown, FImageDisabled;
  bool FStretch = false, FTransparent = false;
  TColor FTransparentColor = 0xFF00FF;
  bool FShadowCaption = false;
  TColor FShadowColor = clBlack;
  int FShadowOffset = 1;
  TColor FFocusColor = 0xFFFFFF;
  int FGroupIndex = 0;
  bool FDown = false, FAllowAllUp = false, FAutoSize = false;
  TImageButtonState FState = TImageButtonState::bsUp;
  bool FTracking = false;
};
