// The performance window: the user trades picture quality against frame
// rate. It shows the frame rate the simulation loop reports, as a number
// and as a bar coloured red below 12.5 frames per second, through yellow,
// to green from 25, and offers the controller's four detail settings as
// track bars with three presets. Every change raises OnChange at once; the
// opener hands the values to the controller, which applies and stores them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "overlaygui/d2d_form.h"

class TD2DImageButton;
class TD2DLabel;
class TD2DProgressBar;
class TD2DTrackBar;
struct TD2DGUIStyle;
struct TFormatSettings;

// The frame rate as shown: a whole number from 99.95 on, else one decimal
// with the settings' separator; then " fps".
std::string FrameRateText(double FramesPerSecond, const TFormatSettings& Format);
// The water grid of a wave-field level: columns " x " rows, 8 L + 16 by
// 12 L + 32.
std::string WaveFieldGridText(int32_t Level);

class TD2DFormPerformance : public TD2DWindow {
  KV_CLASS(TD2DFormPerformance, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing, with the
  // four track bars at the given settings.
  TD2DFormPerformance(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                      const TD2DGUIStyle& Style, int32_t SceneryRes, int32_t SprayRes, int32_t TextureMipFilter,
                      int32_t WaveFieldRes);

  int32_t GetObjectDetail() const { return 10; }
  int32_t GetSceneryRes() const;
  int32_t GetSprayRes() const;
  int32_t GetTextureMipFilter() const;
  int32_t GetWaveFieldRes() const;

  // The presets (each sets all four bars): Fast, Defaults, Highest quality.
  void FastClick(TD2DControl* Sender, uint8_t Shift);
  void DefaultsClick(TD2DControl* Sender, uint8_t Shift);
  void HighestQualityClick(TD2DControl* Sender, uint8_t Shift);
  // The frame rate of the last pass on the bar and the label.
  void ShowFrameRate(double FramesPerSecond);
  void Simulate(const TSimInfo& SimInfo) override;
  void UpdateTexts();

  // Raised by every change of a track bar, after which the value labels
  // are refreshed.
  TD2DNotifyEvent OnChange;

  TD2DProgressBar* FrameRateBar = nullptr;
  TD2DLabel* FrameRateLabel = nullptr;
  // Scenery, water, spray, mipmap filter.
  std::array<TD2DLabel*, 4> CaptionLabels{};
  std::array<TD2DLabel*, 4> ValueLabels{};
  std::array<TD2DTrackBar*, 4> Bars{};
  TD2DImageButton* FastButton = nullptr;
  TD2DImageButton* DefaultsButton = nullptr;
  TD2DImageButton* HighestQualityButton = nullptr;
  TD2DImageButton* CloseButton = nullptr;

 private:
  void BarChange(TD2DControl* Sender);
  void SetBars(int32_t Scenery, int32_t Spray, int32_t MipFilter, int32_t Water);
  void UpdateValues();
};
