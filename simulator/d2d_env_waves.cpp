/*
 * Builds and runs a settings page that edits the caller's wave record in place: no waves, two
 * waves calculated from the wind speed, or waves typed in by the user, with a moving side view.
 * Handlers write into the record, and UpdateDisplay works out periods, heights and lengths from it
 * and writes the texts. Simulate turns those periods into phases, and PreviewRender draws the
 * waves at these phases on every paint. The page keeps a pointer to the record, so the record must
 * outlive the page or be replaced through SetWaveParams, which also brings its values into range.
 */
#include "simulator/d2d_env_waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"
#include "environment/wave_engine.h"
#include "foundation/format_settings.h"
#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/rounding.h"
#include "foundation/texts_client.h"
#include "foundation/texts_gui.h"
#include "foundation/units_glue.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_track_bar.h"
#include "simulator/d2d_boat_settings_pages.h"
#include "simulator/d2d_env_pages.h"

using kvlib::UnitConvert;

KV_IMPLEMENT_CLASS(TD2DPanelEnvWaves, TD2DPanel)

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kTwoPi = float(2 * std::numbers::pi);
const char* const kDegreeSign = "\xBA";
// Vertex colours are ARGB: the mean level is black at alpha 32 of 255, a faint line under the
// opaque wave line.
constexpr uint32_t kMeanLevelColour = 0x20000000u;
constexpr uint32_t kBreakingColour = 0xFFFF0000u;
constexpr uint32_t kLineColour = 0xFF000000u;
// The steepest given wave: height over length.
constexpr float kMaxGivenSteepness = 0.15f;

std::string Fixed(double V, int Precision, int Digits) {
  return FloatToStrF(V, TFloatFormat::ffFixed, Precision, Digits, LocaleFormatSettings());
}

// A unit code that UnitToStr rejects with an exception gives an empty text, so the page still
// shows the bare number.
std::string UnitText(uint32_t Code) {
  try {
    return UnitToStr(Code);
  } catch (const std::exception&) {
    return {};
  }
}

// Within [Lo, Hi]; Lo for a value that is not a number.
float Limit(float V, float Lo, float Hi) { return std::isnan(V) ? Lo : std::clamp(V, Lo, Hi); }

TD2DPanel* Transparent(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H) {
  TD2DPanel* p = nullptr;
  TPanelStyle s;
  s.FrameStyle = 2;
  CreateD2DPanel(p, Parent, X, Y, W, H, s);
  return p;
}

// All four colours are the same, so the panel is one even area; at a height or width of 1 it
// serves as a ruled line.
TD2DPanel* Flat(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Colour) {
  TD2DPanel* p = nullptr;
  TPanelStyle s;
  s.FrameStyle = 2;
  s.Color1 = s.Color2 = s.Color3 = s.Color4 = Colour;
  CreateD2DPanel(p, Parent, X, Y, W, H, s);
  return p;
}

// The position is set here, before the caller attaches OnChange, so building a slider cannot write
// a rounded value into the record.
TD2DTrackBar* Slider(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t Min, int32_t Max,
                     int32_t Position, const TD2DGUIStyle& Style) {
  TD2DTrackBar* b = nullptr;
  CreateD2DTrackBar(b, Parent, X, Y, W, 17, tbHorizontal, Style.TrackBar);
  b->ShowTicks = false;
  b->SetParams(Position, Min, Max);
  return b;
}

TD2DLabel* Text(TD2DControl* Parent, int32_t X, int32_t Y, int32_t W, uint8_t Alignment, const TD2DGUIStyle& Style) {
  TD2DLabel* l = nullptr;
  CreateD2DLabel(l, Parent, X, Y, W, 17, Style.Label);
  l->Alignment = Alignment;
  return l;
}

}  // namespace

// Builds all controls first and takes the record only near the end; until then WaveParams is null
// and UpdateDisplay returns at once.
TD2DPanelEnvWaves::TD2DPanelEnvWaves(TD2DControl* Parent, TWaveRecord& AWaveParams, float Depth,
                                     const TD2DGUIStyle& Style)
    : TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound()) {
  const auto mode = [this](TD2DControl* s, uint8_t k) { ModeClick(s, k); };
  CreateD2DRadioButton(NoneRadio, this, 25, 10, 125, 15, Style.RadioButton);
  CreateD2DRadioButton(AutomaticRadio, this, 150, 10, 125, 15, Style.RadioButton);
  CreateD2DRadioButton(UserRadio, this, 275, 10, 125, 15, Style.RadioButton);
  for (TD2DRadioButton* r : {NoneRadio, AutomaticRadio, UserRadio}) r->OnClick = mode;
  // Both panels cover the same area; UpdateDisplay shows one of them at most.
  AutoPanel = Transparent(this, 0, 35, 417, 340);
  UserPanel = Transparent(this, 0, 35, 417, 340);
  AutoPanel->SetControlOptions(uint8_t(AutoPanel->ControlOptions() | coChildrenFirst));
  UserPanel->SetControlOptions(uint8_t(UserPanel->ControlOptions() | coChildrenFirst));

  // The automatic waves, at the record's values.
  for (int32_t w = 0; w < 2; ++w) {
    TD2DPanel* frame = nullptr;
    CreatePageGroup(AutoPanel, Style, 15, w == 0 ? -3 : 79, 390, 60, AutoTitles[size_t(w)], frame);
    const float slope = w == 0 ? AWaveParams.WaveAutoSlope1 : AWaveParams.WaveAutoSlope2;
    const float dev = w == 0 ? AWaveParams.WaveAutoDev1 : AWaveParams.WaveAutoDev2;
    CreateD2DLabel(SlopeLabels[size_t(w)], frame, 10, 2, 150, 17, Style.Label);
    SlopeTexts[size_t(w)] = Text(frame, 115, 2, 70, taRightJustify, Style);
    // Slope is height over length in hundredths. A slope of 0.074 puts the slider at 7 while the
    // record keeps 0.074 until the user moves the slider.
    SlopeSliders[size_t(w)] = Slider(frame, 10, 20, 175, 0, 15, RoundInto(slope * 100.0, 0, 15), Style);
    CreateD2DLabel(DevLabels[size_t(w)], frame, 205, 2, 150, 17, Style.Label);
    DevTexts[size_t(w)] = Text(frame, 310, 2, 70, taRightJustify, Style);
    // Development starts at 1, not 0, in step with the lower limit of 0.01 in SetWaveParams.
    DevSliders[size_t(w)] = Slider(frame, 205, 20, 175, 1, 100, RoundInto(dev * 100.0, 1, 100), Style);
    Flat(frame, 0, 39, 387, 1, 0x80000000u);
    // The cells leave gaps of 2 pixels (0 + 127, then 129) and end at 258 + 129 = 387, the width
    // of the rule above them.
    const int32_t lefts[3] = {0, 129, 258}, widths[3] = {127, 127, 129};
    for (int32_t c = 0; c < 3; ++c) {
      Flat(frame, lefts[c], 40, widths[c], 17, 0x20000000u);
      ResultCells[size_t(w)][size_t(c)] = Text(frame, lefts[c], 38, widths[c], taCenter, Style);
    }
    // The wave's index is captured by value because the handler runs long after the loop has
    // ended.
    SlopeSliders[size_t(w)]->OnChange = [this, w](TD2DControl* s) {
      // The cast comes before the division: position 7 gives 0.07, where whole numbers would give
      // 0.
      const float v = float(static_cast<TD2DTrackBar*>(s)->Position()) / 100;
      (w == 0 ? WaveParams->WaveAutoSlope1 : WaveParams->WaveAutoSlope2) = v;
      UpdateDisplay();
    };
    DevSliders[size_t(w)]->OnChange = [this, w](TD2DControl* s) {
      const float v = float(static_cast<TD2DTrackBar*>(s)->Position()) / 100;
      (w == 0 ? WaveParams->WaveAutoDev1 : WaveParams->WaveAutoDev2) = v;
      UpdateDisplay();
    };
  }
  TD2DPanel* angleFrame = nullptr;
  CreatePageGroup(AutoPanel, Style, 15, 161, 390, 40, AutoTitles[2], angleFrame);
  AngleText = Text(angleFrame, 280, 0, 100, taRightJustify, Style);
  AngleSlider = Slider(angleFrame, 10, 17, 370, 0, 60, RoundInto(AWaveParams.WaveAutoAngle * 180 / kPi, 0, 60), Style);
  AngleSlider->OnChange = [this](TD2DControl*) {
    WaveParams->WaveAutoAngle = float(AngleSlider->Position() * kPi / 180);
    UpdateDisplay();
  };

  // The given waves' table.
  TD2DPanel* table = nullptr;
  CreateD2DPanel(table, UserPanel, 10, 0, 400, 215, Style.Group.Frame);
  // Each heading starts one pixel after the one before it ends (1 + 79 = 80, next at 81). A change
  // to one width moves all that follow.
  const int32_t heads[5] = {1, 81, 162, 243, 314}, headWidths[5] = {79, 80, 80, 70, 83};
  const int32_t labelLefts[5] = {2, 83, 165, 245, 316};
  for (int32_t c = 0; c < 5; ++c) {
    Flat(table, heads[c], 1, headWidths[c], 14, 0x20000000u);
    CreateD2DLabel(HeadLabels[size_t(c)], table, labelLefts[c], -2, 75, 17, Style.Label);
  }
  Flat(table, 1, 15, 397, 1, 0x80000000u);
  for (int32_t i = 0; i < kWaveSlots; ++i) {
    const int32_t top = 25 + 25 * i;
    // Any box rewrites Present for all slots from all boxes, so the handler needs no row index. No
    // UpdateDisplay is needed, since the preview reads Present at each paint.
    CreateD2DCheckBoxEx(ActiveBoxes[size_t(i)], table, 5, top, 80, 17,
                        [this](TD2DControl*, uint8_t) {
                          for (int32_t k = 0; k < kWaveSlots; ++k)
                            WaveParams->Waves[k].Present = ActiveBoxes[size_t(k)]->Checked() ? 1 : 0;
                        },
                        Style.CheckBox);
    // The helper borrows the row's locals by reference and is called only within this pass; the
    // OnExit handler it installs holds nothing but this. Leaving a box reads the whole table into
    // the record and writes the limited values back to the boxes.
    const auto edit = [&](TD2DEditBox*& E, int32_t X) {
      CreateD2DEditBox(E, table, X, top, 50, 17, Style.EditBox);
      E->OnExit = [this](TD2DControl*) {
        ReadUserWaves();
        UpdateDisplay();
      };
    };
    edit(HeightEdits[size_t(i)], 83);
    HeightUnits[size_t(i)] = Text(table, 135, top, 30, taLeftJustify, Style);
    edit(LengthEdits[size_t(i)], 165);
    LengthUnits[size_t(i)] = Text(table, 217, top, 30, taLeftJustify, Style);
    PeriodTexts[size_t(i)] = Text(table, 245, top, 82, taLeftJustify, Style);
    edit(DirectionEdits[size_t(i)], 316);
    DirectionUnits[size_t(i)] = Text(table, 369, top, 30, taLeftJustify, Style);
  }
  CreateD2DImageButton(DefaultsButton, UserPanel, 290, 187, 100, 17,
                       [this](TD2DControl* s, uint8_t k) { DefaultsClick(s, k); }, Style.Button);

  // The preview band; its holder keeps the panels' offsets to each other.
  PreviewBand = Transparent(AutoPanel, 1, 223, 416, 114);
  TD2DPanel* titleBar = Flat(PreviewBand, 0, 0, 416, 15, 0x20000000u);
  Flat(titleBar, 0, 0, 416, 1, 0x80000000u);
  Flat(titleBar, 0, 14, 416, 1, 0x80000000u);
  CreateD2DLabel(PreviewTitle, titleBar, 2, -3, 200, 17, Style.Label);
  TD2DPanel* band = Transparent(PreviewBand, 0, 15, 416, 99);
  // Lines are drawn at the left, bottom and right only; the title bar's lower rule, also at a
  // height of 14, closes the top.
  PreviewPlot = Transparent(PreviewBand, 0, 14, 397, 80);
  Flat(PreviewPlot, 0, 0, 1, 80, 0x80000000u);
  Flat(PreviewPlot, 0, 79, 397, 1, 0x80000000u);
  Flat(PreviewPlot, 396, 0, 1, 80, 0x80000000u);
  CreateD2DLabel(HeightScaleText, band, 397, 2, 17, 80, Style.Label);
  HeightScaleText->Angle = float(3 * kPi / 2);
  LengthText = Text(band, 317, 80, 80, taRightJustify, Style);
  CreateD2DLabel(ScaleLabel, band, 2, 80, 80, 17, Style.Label);
  ScaleSlider = Slider(band, 2, 82, 75, 1, 10, 5, Style);
  CreateD2DLabel(BreakingLabel, band, 160, 80, 80, 17, Style.Label);
  BreakingSlider = Slider(band, 160, 82, 75, 25, 100, 50, Style);
  ScaleSlider->OnChange = [this](TD2DControl* s) { ScaleChange(s); };
  BreakingSlider->OnChange = [this](TD2DControl* s) { BreakingChange(s); };

  SetControlOptions(uint8_t(ControlOptions() | coChildrenFirst));
  SetParent(Parent);
  // A depth that is not finite is replaced by 25 m, so the wind wave calculation gets a finite
  // one.
  WaterDepth = std::isfinite(Depth) ? Depth : 25.0f;
  uint32_t distance = 0, velocity = 0, temperature = 0, mass = 0, volume = 0;
  // The call fills six preferences together; this page uses the depth unit alone, for wave heights
  // and lengths as well as for the preview's scale.
  ReadUnitPreferences(distance, DepthUnit, velocity, temperature, mass, volume);
  DepthUnit = UsableUnit(DepthUnit, kvlib::ucMetre);
  // In feet the preview length is tripled, which keeps the shown stretch near that of metres: 55 m
  // becomes 165 ft, about 50 m.
  HeightFactor = DepthUnit == kvlib::ucFoot ? 3.0f : 1.0f;
  WaveParams = &AWaveParams;
  // Gives PreviewLength its first value from the slider's starting position 5, before the record
  // is limited and shown in full.
  ScaleChange(ScaleSlider);
  SetWaveParams(AWaveParams);
  PreviewPlot->OnPaint = [this](TD2DControl* s, int32_t X, int32_t Y) { PreviewRender(s, X, Y); };
  UpdateTexts();
}

// DestroyTree runs in this body, while this class's members and overrides still exist; in the base
// destructor they would already be gone.
TD2DPanelEnvWaves::~TD2DPanelEnvWaves() { DestroyTree(); }

// Keeps a pointer to the record and limits its values in place, so the caller sees the changes: a
// slope of 0.2 becomes 0.15, and a height that is not a number becomes 0. The limits of the
// automatic values match the ends of their sliders.
void TD2DPanelEnvWaves::SetWaveParams(TWaveRecord& AWaveParams) {
  WaveParams = &AWaveParams;
  TWaveRecord& r = AWaveParams;
  for (TWaveSlot& w : r.Waves) {
    w.Height = Limit(w.Height, 0, 25);
    w.Length = Limit(w.Length, 1, 1000);
    w.Rz = AngleInto2Pi(w.Rz);
  }
  r.WaveAutoAngle = Limit(r.WaveAutoAngle, 0, float(kPi / 3));
  r.WaveAutoDev1 = Limit(r.WaveAutoDev1, 0.01f, 1.0f);
  r.WaveAutoDev2 = Limit(r.WaveAutoDev2, 0.01f, 1.0f);
  r.WaveAutoSlope1 = Limit(r.WaveAutoSlope1, 0, 0.15f);
  r.WaveAutoSlope2 = Limit(r.WaveAutoSlope2, 0, 0.15f);
  // An unknown mode selects no button, so the radio buttons stay as they are, just as
  // UpdateDisplay then leaves the panels alone.
  if (TD2DRadioButton* b = r.WaveMode == wmNone ? NoneRadio : r.WaveMode == wmAutomatic ? AutomaticRadio
                                                  : r.WaveMode == wmGiven ? UserRadio : nullptr)
    b->SetChecked(true);
  UpdateDisplay();
}

void TD2DPanelEnvWaves::SetWindSpeed(float Speed) {
  // An unchanged speed costs no recalculation. NaN equals nothing, so it passes this test and is
  // stored as 0 below.
  if (Speed == WindSpeed) return;
  WindSpeed = std::isfinite(Speed) ? Speed : 0.0f;
  UpdateDisplay();
}

// Reads every row, not just the box that was left. It works only in the given mode, because
// UpdateDisplay fills the boxes in that mode alone; in another mode stale texts would overwrite
// the record.
void TD2DPanelEnvWaves::ReadUserWaves() {
  if (!WaveParams || WaveParams->WaveMode != wmGiven) return;
  for (int32_t i = 0; i < kWaveSlots; ++i) {
    TWaveSlot& w = WaveParams->Waves[i];
    // A text that is no number, or no 32-bit float, reads as 0.
    float height = float(UnitConvert(EditBoxNumber(HeightEdits[size_t(i)], 0), DepthUnit, kvlib::ucMetre));
    float length = float(UnitConvert(EditBoxNumber(LengthEdits[size_t(i)], 0), DepthUnit, kvlib::ucMetre));
    w.Rz = float(EditBoxNumber(DirectionEdits[size_t(i)], 0) * kPi / 180);
    w.Present = ActiveBoxes[size_t(i)]->Checked() ? 1 : 0;
    // A negative height is no wave at all.
    height = Limit(height, 0, 25);
    // The length is at least 1 m before it divides the height, so the test below cannot divide by
    // zero.
    length = Limit(length, 1, 1000);
    // A wave that is too steep keeps its height and is lengthened: 3 m over 10 m is 0.3, so the
    // length becomes 3 / 0.15 = 20 m. Even the greatest height of 25 m needs only about 167 m,
    // well within the limit of 1000 m.
    if (height / length > kMaxGivenSteepness) length = height / kMaxGivenSteepness;
    w.Height = height;
    w.Length = length;
  }
}

// Brings everything shown into line with the record and the wind speed, and refreshes the periods,
// heights and lengths the preview runs on. Any code that changes these inputs must call it
// afterwards, or the preview goes on with old values.
void TD2DPanelEnvWaves::UpdateDisplay() {
  if (!WaveParams) return;
  TWaveRecord& r = *WaveParams;
  const std::string unit = UnitText(DepthUnit);
  const auto inUnit = [&](float Metres) { return Fixed(UnitConvert(Metres, kvlib::ucMetre, DepthUnit), 7, 2); };
  switch (r.WaveMode) {
    case wmNone:
      AutoPanel->SetVisible(false);
      UserPanel->SetVisible(false);
      return;
    case wmAutomatic: {
      // 1. and 2.
      PreviewBand->SetParent(AutoPanel);
      AutoPanel->SetVisible(true);
      UserPanel->SetVisible(false);
      AngleText->Caption = Fixed(r.WaveAutoAngle * 180 / kPi, 7, 0) + kDegreeSign;
      // 3. and 4. The wind waves of the wind page's speed.
      const float slopes[2] = {r.WaveAutoSlope1, r.WaveAutoSlope2};
      const float devs[2] = {r.WaveAutoDev1, r.WaveAutoDev2};
      for (int32_t w = 0; w < 2; ++w) {
        SlopeTexts[size_t(w)]->Caption = Fixed(slopes[w], 7, 2);
        DevTexts[size_t(w)]->Caption = Fixed(devs[w], 7, 2);
        // Development goes in before slope. The results are kept beyond the texts: the period
        // drives the phase in Simulate, and height and length are drawn by BuildPreviewVertices.
        const TWindWave wave = CalcWindWave(WindSpeed, devs[w], slopes[w], WaterDepth);
        (w == 0 ? L1 : L2) = wave.WaveLength;
        (w == 0 ? H1 : H2) = wave.Height;
        Periods[size_t(w)] = wave.Period;
        ResultCells[size_t(w)][0]->Caption = LangText(StrClient::Height) + ": " + inUnit(wave.Height) + " " + unit;
        ResultCells[size_t(w)][1]->Caption = LangText(StrClient::Period) + ": " + Fixed(wave.Period, 7, 2) + " s";
        ResultCells[size_t(w)][2]->Caption = LangText(StrClient::Length) + ": " + inUnit(wave.WaveLength) + " " + unit;
      }
      break;
    }
    case wmGiven:
      for (int32_t i = 0; i < kWaveSlots; ++i) {
        const TWaveSlot& w = r.Waves[i];
        // The period follows from height and length alone; WaterDepth does not enter here as it
        // does for the automatic waves. It is worked out for inactive waves too, since their rows
        // show it.
        Periods[size_t(i)] = TWaveFieldWave::CalcStokesWaveTables(w.Height, w.Length);
        HeightUnits[size_t(i)]->Caption = LengthUnits[size_t(i)]->Caption = unit;
        PeriodTexts[size_t(i)]->Caption = Fixed(Periods[size_t(i)], 7, 1) + " s";
        DirectionUnits[size_t(i)]->Caption = kDegreeSign;
        HeightEdits[size_t(i)]->SetValue(float(UnitConvert(w.Height, kvlib::ucMetre, DepthUnit)));
        LengthEdits[size_t(i)]->SetValue(float(UnitConvert(w.Length, kvlib::ucMetre, DepthUnit)));
        DirectionEdits[size_t(i)]->SetValue(float(w.Rz * 180 / kPi));
        ActiveBoxes[size_t(i)]->SetChecked(w.Present != 0);
      }
      // There is a single preview band, which moves to the panel being shown; left under the other
      // panel it would be hidden with it.
      PreviewBand->SetParent(UserPanel);
      AutoPanel->SetVisible(false);
      UserPanel->SetVisible(true);
      break;
    default:
      // A mode the page does not know changes nothing it shows.
      return;
  }
  UpdatePreviewBand();
}

// Uses WaveParams unchecked, so it may run only after the null test in UpdateDisplay. Moving the
// slider leads through BreakingChange back to here: 0.337 gives position 34, 0.34 is written back,
// and this rounds to 34 again, so the nested pass moves nothing.
void TD2DPanelEnvWaves::UpdatePreviewBand() {
  // Snaps Breaking to hundredths within the slider's range.
  BreakingSlider->SetPosition(RoundInto(double(WaveParams->Breaking) * 100, 25, 100));
  const std::string unit = UnitText(DepthUnit);
  // The height from the mean level to the plot's edge, at the same scale as the length: 80 pixels
  // high and 397 wide over 55 m gives 80 * 55 / 397 / 2 = 5.54 m.
  HeightScaleText->Caption =
      Fixed(UnitConvert(double(kPreviewPlotHeight) * PreviewLength / kPreviewPoints / 2, kvlib::ucMetre, DepthUnit), 4,
            2) +
      " " + unit;
  LengthText->Caption = Fixed(UnitConvert(PreviewLength, kvlib::ucMetre, DepthUnit), 4, 2) + " " + unit;
}

void TD2DPanelEnvWaves::ScaleChange(TD2DControl*) {
  const int32_t p = ScaleSlider->Position();
  // The power of 1.5 makes the steps grow with the position: 1 gives 5, 5 gives 11 * 5 = 55 and 10
  // gives 32 * 5 = 160. The number counts depth units, so the shown length is a round one.
  const int32_t n = FastRound(std::pow(double(p), 1.5)) * 5;
  PreviewLength = float(UnitConvert(n * HeightFactor, DepthUnit, kvlib::ucMetre));
  UpdateDisplay();
}

void TD2DPanelEnvWaves::BreakingChange(TD2DControl*) {
  if (WaveParams) WaveParams->Breaking = float(BreakingSlider->Position()) / 100;
  UpdateDisplay();
}

void TD2DPanelEnvWaves::DefaultsClick(TD2DControl*, uint8_t) {
  const TWaveRecord defaults;
  // Only the given waves are reset; the mode, the automatic values and the breaking limit stay as
  // the user set them.
  std::copy(std::begin(defaults.Waves), std::end(defaults.Waves), std::begin(WaveParams->Waves));
  UpdateDisplay();
}

void TD2DPanelEnvWaves::ModeClick(TD2DControl*, uint8_t) {
  // Reads the buttons rather than the sender, so one handler serves all three; the clicked button
  // must already be checked when it runs.
  WaveParams->WaveMode = NoneRadio->Checked() ? wmNone : AutomaticRadio->Checked() ? wmAutomatic : wmGiven;
  UpdateDisplay();
}

// Moves each wave's phase on by the elapsed share of its period, using the periods left by the
// last UpdateDisplay.
void TD2DPanelEnvWaves::Simulate(const TSimInfo& SimInfo) {
  TD2DPanel::Simulate(SimInfo);
  if (!WaveParams) return;
  const int32_t n = WaveParams->WaveMode == wmAutomatic ? 2 : WaveParams->WaveMode == wmGiven ? 5 : 0;
  // Wall-clock time: the preview moves at the waves' own pace whatever the
  // simulation's time factor.
  const float dt = std::isfinite(SimInfo.RealDT) ? SimInfo.RealDT : 0.0f;
  for (int32_t i = n - 1; i >= 0; --i) {
    const float period = Periods[size_t(i)];
    // Written as a negation so that NaN is skipped along with zero and negative periods.
    if (!(period > 0)) continue;
    float& phase = Phases[size_t(i)];
    phase += kTwoPi * dt / period;
    // A long frame can cover several turns: 5 s at a period of 2 s adds 2.5 turns, and the
    // remainder leaves half a turn.
    if (phase > kTwoPi) phase = std::fmod(phase, kTwoPi);
    if (!std::isfinite(phase)) phase = 0;
  }
}

void TD2DPanelEnvWaves::CreateDeviceObjects() {
  TD2DPanel::CreateDeviceObjects();
  // Two vertices for the mean level, then one for each point across the plot.
  FVertices.assign(kPreviewPoints + 2, Vertex2D{});
}

void TD2DPanelEnvWaves::ReleaseDeviceObjects() {
  // An empty vertex list also stops the drawing: BuildPreviewVertices leaves it alone and
  // PreviewRender returns.
  FVertices.clear();
  FVertices.shrink_to_fit();
  TD2DPanel::ReleaseDeviceObjects();
}

void TD2DPanelEnvWaves::BuildPreviewVertices(int32_t X, int32_t Y) {
  if (FVertices.size() != size_t(kPreviewPoints + 2) || !WaveParams) return;
  // 1. to 3. The waves' heights and steepness along the shown length.
  HeightTable.fill(0);
  // Each wave is passed the same two tables, so what the last paint left in them must be cleared
  // first.
  SlopeTable.fill(0);
  // The phase is taken away so that the crests travel to the right.
  const auto add = [&](float Height, float Length, float Phase) {
    // Skips a wave whose length is zero or NaN, since the length divides the shown stretch below.
    // A stretch of 55 m holds five waves of 11 m.
    if (!(Length > 0)) return;
    TWaveFieldWave::CalcStokesWaveTables(Height, Length, 1.0f, -Phase, PreviewLength / Length, kPreviewPoints,
                                         HeightTable.data(), SlopeTable.data());
  };
  const TWaveRecord& r = *WaveParams;
  if (r.WaveMode == wmGiven) {
    for (int32_t i = 0; i < kWaveSlots; ++i)
      if (r.Waves[i].Present) add(r.Waves[i].Height, r.Waves[i].Length, Phases[size_t(i)]);
  } else if (r.WaveMode == wmAutomatic) {
    add(H1, L1, Phases[0]);
    add(H2, L2, Phases[1]);
  }
  // 4. Pixels per metre, the same up as across.
  const float s = PreviewLength > 0 ? float(kPreviewPoints) / PreviewLength : 0.0f;
  // 5. The mean level.
  const float mid = float(Y + kPreviewPlotHeight / 2);
  FVertices[0] = {float(X), mid, 0, 1, kMeanLevelColour, 0, 0};
  FVertices[1] = {float(X + kPreviewPoints), mid, 0, 1, kMeanLevelColour, 0, 0};
  // 6. The line, kept inside the plot.
  const float breaking = r.Breaking;
  for (int32_t i = kPreviewPoints - 1; i >= 0; --i) {
    // A height that is not finite is drawn at the mean level, and in black, because red needs a
    // height above 0.
    const float h = std::isfinite(HeightTable[size_t(i)]) ? HeightTable[size_t(i)] : 0.0f;
    // Screen rows count downwards, so a height is subtracted: at 7 pixels per metre, 2 m stands 14
    // pixels above the middle.
    const double y = std::clamp(double(mid) - double(h) * s, double(Y), double(Y + kPreviewPlotHeight));
    // Only points above the mean level can turn red; a steep stretch in a trough stays black.
    const bool red = h > 0 && SlopeTable[size_t(i)] > breaking;
    FVertices[size_t(2 + i)] = {float(X + i), float(FastRound(y)), 0, 1, red ? kBreakingColour : kLineColour, 0, 0};
  }
}

void TD2DPanelEnvWaves::PreviewRender(TD2DControl*, int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d || !WaveParams || WaveParams->WaveMode == wmNone) return;
  BuildPreviewVertices(X, Y);
  if (FVertices.empty()) return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  // A strip has one line fewer than it has vertices: two vertices make one line here, and the wave
  // line follows from the third vertex on, drawn over the mean level.
  d3d->DrawPrimitiveCtrl(D3DPT_LINESTRIP, 1, FVertices.data());
  d3d->DrawPrimitiveCtrl(D3DPT_LINESTRIP, kPreviewPoints - 1, FVertices.data() + 2);
}

// The caption must be set first, as its measured width places the slider: a label at 2 with a text
// 40 pixels wide puts it at 47. Without a font the width counts as 0.
void TD2DPanelEnvWaves::PlaceSliderBehind(TD2DLabel* Label, TD2DTrackBar* Slider) {
  int32_t w = 0, h = 0;
  if (const ID2DFont* f = Label->Font()) f->MeasureText(Label->Caption, false, w, h);
  Slider->SetBounds(Label->Left() + w + 5, 82, 75, 17);
}

void TD2DPanelEnvWaves::UpdateTexts() {
  NoneRadio->SetCaption(LangText(StrClient::None));
  AutomaticRadio->SetCaption(LangText(StrClient::Automatic));
  UserRadio->SetCaption(LangText(StrClient::UserDefined));
  AutoTitles[0]->Caption = LangText(StrClient::Wave) + " 1";
  AutoTitles[1]->Caption = LangText(StrClient::Wave) + " 2";
  AutoTitles[2]->Caption = LangText(StrClient::Angle);
  for (int32_t w = 0; w < 2; ++w) {
    DevLabels[size_t(w)]->Caption = LangText(StrClient::Development) + ":";
    SlopeLabels[size_t(w)]->Caption = LangText(StrClient::SlopeHeightLength) + ":";
  }
  // The order must match the table's columns, which the constructor lays out as check box, height,
  // length, period and direction.
  const TLangText* heads[5] = {&StrClient::Enabled, &StrClient::Height, &StrClient::Length, &StrClient::Period,
                               &StrClient::Direction};
  for (int32_t c = 0; c < 5; ++c) HeadLabels[size_t(c)]->Caption = LangText(*heads[c]);
  for (int32_t i = 0; i < kWaveSlots; ++i)
    ActiveBoxes[size_t(i)]->SetCaption(LangText(StrClient::Wave) + " " + std::to_string(i + 1));
  DefaultsButton->Caption = LangText(StrClient::BoatDefaults);
  PreviewTitle->Caption = LangText(StrClient::PreviewWaves);
  ScaleLabel->Caption = LangText(StrClient::Scale);
  BreakingLabel->Caption = LangText(StrClient::Breaking);
  PlaceSliderBehind(ScaleLabel, ScaleSlider);
  PlaceSliderBehind(BreakingLabel, BreakingSlider);
  // The result cells join translated words with numbers, so they are rebuilt here for the new
  // language.
  UpdateDisplay();
}
