// A label with an optional drop shadow and text ellipsis, for headings over
// background pictures.
#pragma once

#include <string>

#include "platform/vcl/custom_control.h"

enum class TTextEllipsis : uint8_t { teNone, teEnd, tePath };
using enum TTextEllipsis;
enum class TTextStyle : uint8_t { tsNormal, tsShadow };
using enum TTextStyle;
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;
enum class TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
using enum TTextLayout;

class TLabelEx : public TCustomControl {
  KV_CLASS(TLabelEx, TCustomControl)
 public:
  explicit TLabelEx(TComponent* AOwner);

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool ShowAccelChar() const noexcept { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // Not filled with Color; the parent shows through.
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  // Takes the text's size (without the shadow); a word-wrapping label
  // keeps its width and takes the height of its lines.
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);

  TTextEllipsis Ellipsis() const noexcept { return FEllipsis; }
  // Anything but teNone switches AutoSize off.
  void SetEllipsis(TTextEllipsis Value);
  TColor ShadowColor() const noexcept { return FShadowColor; }
  void SetShadowColor(TColor Value);
  int ShadowOffset() const noexcept { return FShadowOffset; }
  void SetShadowOffset(int Value);
  TTextStyle Style() const noexcept { return FStyle; }
  void SetStyle(TTextStyle Value);

  // The DrawText flags the label paints with.
  unsigned DrawTextFlags() const;
  void Paint(TPaintCanvas& Canvas) override;

 protected:
  void CaptionChanged() override;
  void FontChanged() override;

 private:
  void AdjustSize();
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false, FShowAccelChar = true, FTransparent = false, FAutoSize = true;
  TTextEllipsis FEllipsis = teNone;
  TColor FShadowColor = clBtnShadow;
  int FShadowOffset = 1;
  TTextStyle FStyle = tsNormal;
};
