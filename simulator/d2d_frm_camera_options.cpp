/*
 * Maps five camera sensitivities to slider positions on a logarithmic scale and back, and lets the
 * user edit them in a modal dialog. The constructor places the given factors on the sliders
 * through SetValues, and the sliders alone hold the state while the window is open. OK reads them
 * through GetValues into the public result fields and closes with 1. Cancel closes with 2 and
 * leaves those fields at their initial 1, so they hold the user's choice only after result 1.
 */
#include "simulator/d2d_frm_camera_options.h"

#include <algorithm>
#include <cmath>

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/d2d_dialog_parts.h"

KV_IMPLEMENT_CLASS(TD2DFormCameraOptions, TD2DWindow)

namespace {
// Shared by the sliders' range and the clamp below, so a computed position always fits its slider.
constexpr int32_t kMinPosition = -20, kMaxPosition = 20;
constexpr int32_t kRowTops[5] = {30, 65, 100, 135, 170};
}  // namespace

int32_t CameraSensitivityPosition(float Factor) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is caught
  // too; infinity also gives 0.
  if (!(Factor > 0) || !std::isfinite(Factor)) return 0;
  // For 1.5, log2 is 0.585, times 8 is 4.68, which rounds to 5. For 10 the result is 27, which the
  // clamp cuts to 20.
  const double p = std::round(std::log2(double(Factor)) * 8.0);
  return int32_t(std::clamp(p, double(kMinPosition), double(kMaxPosition)));
}

// Eight steps double the factor: 8 gives 2, 0 gives 1 and -8 gives 0.5.
float CameraSensitivityFactor(int32_t Position) { return float(std::exp2(double(Position) / 8.0)); }

TD2DFormCameraOptions::TD2DFormCameraOptions(TDirect3D* Direct3D, TDirectInput* DirectInput,
                                             TDirectSound* DirectSound, float AHorizontal, float AVertical,
                                             float ADistance, float ARotation, float AZoom,
                                             const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);

  CreateDialogButtons(
      this, Style,
      [this](TD2DControl*, uint8_t) {
        // The fields are filled before Close so that they are ready when the opener learns the
        // result.
        GetValues(Horizontal, Vertical, Distance, Rotation, Zoom);
        Close(1);
      },
      [this](TD2DControl*, uint8_t) { Close(2); }, OKButton, CancelButton);
  CreateGroupBox(this, Style, 50, 45, 350, 250, GroupTitle, GroupFrame);
  for (size_t i = 0; i < 5; ++i) {
    CreateD2DLabel(Labels[i], GroupFrame, 20, kRowTops[i], 100, 17, Style.Label);
    CreateD2DTrackBar(Sliders[i], GroupFrame, 130, kRowTops[i], 200, 17, tbHorizontal, Style.TrackBar);
    Sliders[i]->ShowTicks = false;
    Sliders[i]->SetParams(0, kMinPosition, kMaxPosition);
  }
  // Moves the sliders to the middle only; the result fields do not change until OK.
  CreateD2DImageButton(DefaultsButton, GroupFrame, 240, 225, 100, 17,
                       [this](TD2DControl*, uint8_t) { SetValues(1, 1, 1, 1, 1); }, Style.Button);

  SetValues(AHorizontal, AVertical, ADistance, ARotation, AZoom);
  UpdateTexts();
}

void TD2DFormCameraOptions::SetValues(float AHorizontal, float AVertical, float ADistance, float ARotation,
                                      float AZoom) {
  // The order of the five values must match GetValues and the names in UpdateTexts, as only the
  // index ties a factor to its slider and label.
  const float values[5] = {AHorizontal, AVertical, ADistance, ARotation, AZoom};
  for (size_t i = 0; i < 5; ++i) Sliders[i]->SetPosition(CameraSensitivityPosition(values[i]));
}

// Returns the factors of whole slider positions, so a value set as 1.5 comes back as 2^(5/8),
// about 1.542.
void TD2DFormCameraOptions::GetValues(float& AHorizontal, float& AVertical, float& ADistance, float& ARotation,
                                      float& AZoom) const {
  float* out[5] = {&AHorizontal, &AVertical, &ADistance, &ARotation, &AZoom};
  for (size_t i = 0; i < 5; ++i) *out[i] = CameraSensitivityFactor(Sliders[i]->Position());
}

void TD2DFormCameraOptions::UpdateTexts() {
  using namespace StrClient;
  Caption = LangText(CameraOptions);
  GroupTitle->Caption = LangText(Velocity);
  const TLangText* names[5] = {&StrClient::Horizontal, &StrClient::Vertical, &CameraDistance, &StrClient::Rotation,
                               &StrClient::Zoom};
  for (size_t i = 0; i < 5; ++i) Labels[i]->Caption = LangText(*names[i]) + ":";
  DefaultsButton->Caption = LangText(BoatDefaults);
  OKButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
}
