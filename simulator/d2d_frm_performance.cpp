/*
 * Runs a modal window with four quality sliders, three presets and a frame-rate display. The
 * sliders themselves hold the settings: the getters read their positions and no second copy is
 * kept. A slider's change goes to BarChange, which tells the owner through OnChange and then
 * rewrites the value labels from the positions. The presets only move the sliders. Apart from
 * this, each Simulate call refreshes the frame rate.
 */
#include "simulator/d2d_frm_performance.h"

#include <algorithm>
#include <cmath>

#include "foundation/format_settings.h"
#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_progress_bar.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/boat_sim.h"

KV_IMPLEMENT_CLASS(TD2DFormPerformance, TD2DWindow)

namespace {

// The rows from top to bottom. Bars, both label arrays, kBarMax and the constructor's positions
// are all indexed in this order, so a change here must be made in each of them.
enum : size_t { kScenery, kWater, kSpray, kMipFilter };
// The highest position of each slider; the lowest is 0. HighestQualityClick repeats these numbers,
// so keep the two in step.
constexpr int32_t kBarMax[4] = {13, 8, 13, 1};
constexpr int32_t kRowLeft = 80, kRowTop = 15, kRowStep = 50;

// "&Close" shows without its accelerator mark.
std::string WithoutAccelerator(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    // Skips the mark and copies the character after it, so "&&" gives one "&". A mark at the very
    // end has nothing to skip to and is kept.
    if (Text[i] == '&' && i + 1 < Text.size()) ++i;
    out += Text[i];
  }
  return out;
}

}  // namespace

std::string FrameRateText(double F, const TFormatSettings& Format) {
  // Must come first, since rounding an infinity or NaN to an integer has no defined result.
  if (!std::isfinite(F)) F = 0;
  // From 99.95 on, one decimal would round to 100.0, so the decimal is dropped: 99.9 is followed
  // by 100.
  if (F >= 99.95) return std::to_string(std::llround(F)) + " fps";
  return FloatToStrF(F, TFloatFormat::ffFixed, 4, 1, Format) + " fps";
}

// Level 0 gives "16 x 32", level 4 "48 x 80" and level 8 "80 x 128".
std::string WaveFieldGridText(int32_t Level) {
  return std::to_string(8 * Level + 16) + " x " + std::to_string(12 * Level + 32);
}

// The four settings share one type and do not come in row order: the wave field is last here but
// second in the window. A mix-up compiles silently.
TD2DFormPerformance::TD2DFormPerformance(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                         const TD2DGUIStyle& Style, int32_t SceneryRes, int32_t SprayRes,
                                         int32_t TextureMipFilter, int32_t WaveFieldRes)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);

  // The frame-rate bar and its label.
  FrameRateBar = new TD2DProgressBar(Direct3D, DirectInput, DirectSound);
  FrameRateBar->SetBounds(1, 1, 65, 210);
  FrameRateBar->Orientation = pbVertical;
  FrameRateBar->Min = 0;
  // The bar is full at 50, while the texts go on showing higher rates.
  FrameRateBar->Max = 50;
  FrameRateBar->SetFontName("Arial8");
  FrameRateBar->SetColor(0x30000000u);
  // Red turns to yellow at a quarter and to green at half, which on a scale of 50 are 12.5 and 25
  // fps; the last two stops are equal, so green stays.
  FrameRateBar->Gradient.AddStop(0x80FF0000u, 0.0f);
  FrameRateBar->Gradient.AddStop(0x80FFFF00u, 0.25f);
  FrameRateBar->Gradient.AddStop(0x8000FF00u, 0.5f);
  FrameRateBar->Gradient.AddStop(0x8000FF00u, 1.0f);
  FrameRateBar->SetParent(this);
  CreateD2DLabel(FrameRateLabel, this, 1, 215, 65, 17, Style.Label);
  FrameRateLabel->Alignment = taCenter;
  // Stands only until the first ShowFrameRate replaces it.
  FrameRateLabel->Caption = "0,0 fps";

  // The four rows.
  const int32_t positions[4] = {SceneryRes, WaveFieldRes, SprayRes, TextureMipFilter};
  for (size_t i = 0; i < 4; ++i) {
    const int32_t top = kRowTop + int32_t(i) * kRowStep;
    CreateD2DLabel(CaptionLabels[i], this, kRowLeft, top, 200, 17, Style.Label);
    CreateD2DLabel(ValueLabels[i], this, kRowLeft + 200, top, 100, 17, Style.Label);
    ValueLabels[i]->Alignment = taRightJustify;
    CreateD2DTrackBar(Bars[i], this, kRowLeft, top + 20, 300, 17, tbHorizontal, Style.TrackBar);
    Bars[i]->SetParams(positions[i], 0, kBarMax[i]);
    Bars[i]->SetTickStep(1);
    // Attached after SetParams, so that setting up a row cannot reach BarChange, whose
    // UpdateValues reads all four sliders while later ones do not exist yet.
    Bars[i]->OnChange = [this](TD2DControl* s) { BarChange(s); };
  }

  // Presets and the close button.
  const int32_t presetTop = kRowTop + 4 * kRowStep + 5;
  // The three buttons span the sliders' 300 pixels: 95 + 7 + 95 + 7 + 96.
  CreateD2DImageButton(FastButton, this, kRowLeft, presetTop, 95, 17,
                       [this](TD2DControl* s, uint8_t k) { FastClick(s, k); }, Style.Button);
  CreateD2DImageButton(DefaultsButton, this, kRowLeft + 102, presetTop, 95, 17,
                       [this](TD2DControl* s, uint8_t k) { DefaultsClick(s, k); }, Style.Button);
  CreateD2DImageButton(HighestQualityButton, this, kRowLeft + 204, presetTop, 96, 17,
                       [this](TD2DControl* s, uint8_t k) { HighestQualityClick(s, k); }, Style.Button);
  const TD2DRect m = Margins();
  CreateD2DImageButton(CloseButton, this, Width() - m.Right - 76, Height() - m.Bottom, 76, 24,
                       [this](TD2DControl*, uint8_t) { Close(1); }, Style.Window.CloseButton);

  // Fills the labels for the starting positions, which were set before the callbacks were
  // attached.
  UpdateValues();
  UpdateTexts();
}

int32_t TD2DFormPerformance::GetSceneryRes() const { return Bars[kScenery]->Position(); }
int32_t TD2DFormPerformance::GetSprayRes() const { return Bars[kSpray]->Position(); }
int32_t TD2DFormPerformance::GetTextureMipFilter() const { return Bars[kMipFilter]->Position(); }
int32_t TD2DFormPerformance::GetWaveFieldRes() const { return Bars[kWater]->Position(); }

// The owner is told first, so the labels show the positions as its handler leaves them. The sender
// does not matter, as all four labels are rewritten.
void TD2DFormPerformance::BarChange(TD2DControl*) {
  if (OnChange) OnChange(this);
  UpdateValues();
}

// Takes water last, unlike the rows. The sliders move one by one, so code running in between sees
// old and new settings mixed.
void TD2DFormPerformance::SetBars(int32_t Scenery, int32_t Spray, int32_t MipFilter, int32_t Water) {
  Bars[kScenery]->SetPosition(Scenery);
  Bars[kSpray]->SetPosition(Spray);
  Bars[kMipFilter]->SetPosition(MipFilter);
  Bars[kWater]->SetPosition(Water);
}

void TD2DFormPerformance::FastClick(TD2DControl*, uint8_t) { SetBars(0, 0, 0, 0); }
// Scenery 4, spray 8, linear filter and water 4, a grid of 48 x 80.
void TD2DFormPerformance::DefaultsClick(TD2DControl*, uint8_t) { SetBars(4, 8, 1, 4); }
void TD2DFormPerformance::HighestQualityClick(TD2DControl*, uint8_t) { SetBars(13, 13, 1, 8); }

void TD2DFormPerformance::UpdateValues() {
  ValueLabels[kScenery]->Caption = std::to_string(SceneryResBudget(GetSceneryRes()));
  ValueLabels[kWater]->Caption = WaveFieldGridText(GetWaveFieldRes());
  ValueLabels[kSpray]->Caption = std::to_string(SprayResParticles(GetSprayRes()));
  ValueLabels[kMipFilter]->Caption = GetTextureMipFilter() == 0 ? "Point" : "Linear";
}

// The texts show the rate itself, the bar a rounded and limited one: 72.4 reads 72.4 but fills the
// bar at 50.
void TD2DFormPerformance::ShowFrameRate(double F) {
  const std::string text = FrameRateText(F, LocaleFormatSettings());
  FrameRateBar->Caption = text;
  FrameRateLabel->Caption = text;
  // NaN would pass through clamp unchanged, and its conversion to an integer is undefined.
  const double position = std::isfinite(F) ? std::nearbyint(F) : 0;
  // Limits the value while it is still a double, so a huge rate cannot overflow int32_t.
  FrameRateBar->Position = int32_t(std::clamp(position, double(FrameRateBar->Min), double(FrameRateBar->Max)));
}

void TD2DFormPerformance::Simulate(const TSimInfo& SimInfo) {
  TD2DWindow::Simulate(SimInfo);
  ShowFrameRate(SimInfo.FrameRate);
}

// Looks up every caption afresh and leaves values and positions alone, so it can be called again
// after a change of language.
void TD2DFormPerformance::UpdateTexts() {
  using namespace StrClient;
  Caption = LangText(Performance);
  CaptionLabels[kScenery]->Caption = LangText(SceneryResolution);
  CaptionLabels[kWater]->Caption = LangText(WaterResolution);
  CaptionLabels[kSpray]->Caption = LangText(SprayResolution);
  CaptionLabels[kMipFilter]->Caption = LangText(TextureMipmapFilter);
  FastButton->Caption = LangText(Fast);
  DefaultsButton->Caption = LangText(BoatDefaults);
  HighestQualityButton->Caption = LangText(HighestQuality);
  CloseButton->Caption = WithoutAccelerator(LangText(KvStrings::ButtonClose));
}
