// Labels, push buttons and images.
#pragma once

#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/modal_results.h"

// Static text painted with the same flags it is measured with
// (TCanvas::MeasureText), so that a label never clips the text it was
// sized for. The caption is shown as it is: '&' is an ordinary character.
class TLabel : public TControl {
  KV_CLASS(TLabel, TControl)
 public:
  explicit TLabel(TComponent* AOwner);

  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  // With AutoSize (the default) the label takes the size of its caption:
  // one line, or wrapped in its current width with WordWrap.
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  TTextFormat TextFormat() const noexcept;

 protected:
  void CaptionChanged() override;
  void FontChanged() override;

 private:
  void AdjustSize();
  bool FWordWrap = false;
  bool FAutoSize = true;
};

// A push button. Clicking runs OnClick; a button with a modal result then
// sets it on its form, which closes a modal form. Default: Enter presses it;
// Cancel: Escape presses it. The caption's '&' marks the accelerator.
class TButton : public TControl {
  KV_CLASS(TButton, TControl)
 public:
  explicit TButton(TComponent* AOwner);

  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) noexcept { FModalResult = Value; }
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) noexcept { FCancel = Value; }

  void Click() override;

 protected:
  void CaptionChanged() override;

 private:
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

// An icon or picture, centred in its bounds and never enlarged beyond the
// picture's size.
class TImage : public TControl {
  KV_CLASS(TImage, TControl)
 public:
  explicit TImage(TComponent* AOwner);

  const TIcon& Picture() const noexcept { return FPicture; }
  void SetPicture(const TIcon& Value);

 private:
  TIcon FPicture;
};
