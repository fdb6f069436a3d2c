// A progress bar with a colour gradient and a centred percentage caption
// (the update window's download progress).
//
// Position runs from Min to Max and Percentage from 0 to 100 over that
// range, offset by Min; the range is computed in 64 bits, so any pair of
// integers works.
#pragma once

#include <QImage>
#include <string>

#include "platform/vcl/custom_control.h"

enum class TProgressBarOrientation : uint8_t { pbHorizontal, pbVertical };
using enum TProgressBarOrientation;
enum class TBorderStyle : uint8_t { bsNone, bsSingle };

class TProgressBarEx : public TCustomControl {
  KV_CLASS(TProgressBarEx, TCustomControl)
 public:
  explicit TProgressBarEx(TComponent* AOwner);

  int Min() const noexcept { return FMin; }
  // Accepted only below Max.
  void SetMin(int Value);
  int Max() const noexcept { return FMax; }
  // Accepted only above Min.
  void SetMax(int Value);
  int Position() const noexcept { return FPosition; }
  // Limited to Min..Max; sets Percentage.
  void SetPosition(int Value);
  float Percentage() const noexcept { return FPercentage; }
  // Limited to 0..100 (NaN counts as 0); sets Position, rounded to nearest
  // with ties to even.
  void SetPercentage(float Value);

  TProgressBarOrientation Orientation() const noexcept { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value);
  TColor ColorStart() const noexcept { return FColorStart; }
  void SetColorStart(TColor Value);
  TColor ColorEnd() const noexcept { return FColorEnd; }
  void SetColorEnd(TColor Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool ShowCaption() const noexcept { return FShowCaption; }
  void SetShowCaption(bool Value);
  const std::string& CaptionPrefix() const noexcept { return FCaptionPrefix; }
  void SetCaptionPrefix(const std::string& Value);
  const std::string& CaptionSuffix() const noexcept { return FCaptionSuffix; }
  void SetCaptionSuffix(const std::string& Value);
  int Digits() const noexcept { return FDigits; }
  // 0 to 18 decimals.
  void SetDigits(int Value);

  // Prefix, the percentage with Digits decimals, suffix.
  std::string CaptionText() const;
  // The gradient at the inner size (one pixel less on each side with
  // bsSingle).
  const QImage& GradientBitmap() const noexcept { return FGradient; }
  // Pixels of the bar along its length at the current percentage.
  int BarLength() const;

  void Paint(TPaintCanvas& Canvas) override;
  void Resize() override;

 private:
  void BuildGradient();
  void Changed();

  int FMin = 0, FMax = 100, FPosition = 0;
  float FPercentage = 0;
  TProgressBarOrientation FOrientation = pbHorizontal;
  TColor FColorStart = 0x800000, FColorEnd = 0x800000;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  bool FShowCaption = true;
  std::string FCaptionPrefix, FCaptionSuffix = "%";
  int FDigits = 0;
  QImage FGradient;
};
