// The camera options window: five camera-control sensitivities (moving
// horizontally and vertically, changing the distance, rotating, zooming),
// each a positive factor (1 is the standard) on a slider with a
// logarithmic scale: position p in -20..20 stands for 2^(p/8), so the
// factors run from 2^-2.5 (0.177) to 2^2.5 (5.657) in steps of 2^(1/8)
// (1.0905). OK fills the result fields, which the opener hands on.
#pragma once

#include <array>
#include <cstdint>

#include "overlaygui/d2d_form.h"

class TD2DImageButton;
class TD2DLabel;
class TD2DPanel;
class TD2DTrackBar;
struct TD2DGUIStyle;

// The slider position of a factor: round(log2(f) * 8) limited to -20..20.
// A factor that is 0, negative or not a number has no place on the scale
// and gives 0 (factor 1).
int32_t CameraSensitivityPosition(float Factor);
// 2^(Position / 8).
float CameraSensitivityFactor(int32_t Position);

class TD2DFormCameraOptions : public TD2DWindow {
  KV_CLASS(TD2DFormCameraOptions, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing.
  TD2DFormCameraOptions(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                        float Horizontal, float Vertical, float Distance, float Rotation, float Zoom,
                        const TD2DGUIStyle& Style);

  void SetValues(float Horizontal, float Vertical, float Distance, float Rotation, float Zoom);
  void GetValues(float& Horizontal, float& Vertical, float& Distance, float& Rotation, float& Zoom) const;
  void UpdateTexts();

  // Filled by OK.
  float Horizontal = 1, Vertical = 1, Distance = 1, Rotation = 1, Zoom = 1;

  TD2DImageButton* OKButton = nullptr;
  TD2DImageButton* CancelButton = nullptr;
  TD2DImageButton* DefaultsButton = nullptr;
  TD2DLabel* GroupTitle = nullptr;
  TD2DPanel* GroupFrame = nullptr;
  // Horizontal, Vertical, Distance, Rotation, Zoom.
  std::array<TD2DLabel*, 5> Labels{};
  std::array<TD2DTrackBar*, 5> Sliders{};
};
