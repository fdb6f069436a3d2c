/*
 * Shows a heading either as a turning card with a needle or as digits, with a variation the user
 * can adjust. SetHeading derives Course from the heading and the current Variation, and Paint
 * reads these values along with their unsigned degree copies. Simulate advances OutputTimer, which
 * GetOutputRecord uses to pace the records it hands out. Angles are held and saved in radians;
 * degrees serve the display and the output record.
 */
#include "instruments/compass.h"

#include <cmath>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/ini_file.h"
#include "instruments/instrument_helpers.h"

KV_IMPLEMENT_CLASS(TCompass, TD2DInstrument)

using namespace KvD2DUtils;

namespace {
constexpr int32_t CardCentreX = 63, CardCentreY = 56, CardSize = 80, NeedleLength = 32;
constexpr uint32_t NeedleColor = 0xFFFF0000u;
}  // namespace

float NormalizeAngle2Pi(float Angle) { return WrapAngle2Pi(Angle); }

TCompass::TCompass(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                   const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipCompass];
  VariationDownButton =
      MakeInstrumentButton(this, Style, 10, 109, 8, true, [this](TD2DControl*, uint8_t) { VariationDownClick(); });
  VariationUpButton =
      MakeInstrumentButton(this, Style, 38, 109, 14, true, [this](TD2DControl*, uint8_t) { VariationUpClick(); });
  PageButton = MakeInstrumentButton(this, Style, 66, 109, 10, false, [this](TD2DControl*, uint8_t) { PageButtonClick(); });
  SetOutputEnabled(true);
  SetBounds(FLeft, FTop, 128, 128);
}

TCompass::~TCompass() { DestroyTree(); }

// A non-finite heading is ignored and the last good one stays. Course is worked out here and not
// in SetVariation, so a new variation reaches it with the next call. A heading of 90 degrees with
// variation +10 gives course 80.
void TCompass::SetHeading(float AHeading, float) {
  if (!std::isfinite(AHeading)) return;
  Heading = WrapAngle2Pi(AHeading);
  Course = WrapAngle2Pi(double(Heading) - double(Variation));
  CourseDegrees = float(std::fabs(double(Course)) * 180 / Pi);
}

void TCompass::SetVariation(float Value) {
  if (!std::isfinite(Value) || Value == Variation) return;
  Variation = Value;
  // The sign is dropped because Paint shows it as a letter: -0.05 rad becomes about 2.86 degrees
  // with "W".
  VariationDegrees = float(std::fabs(double(Value)) * 180 / Pi);
}

void TCompass::SetOutputEnabled(bool Value) {
  // OutputTimer also runs while output is off. Clearing it on the change from off to on prevents a
  // run of overdue records; enabling twice leaves the timer alone.
  if (Value && !OutputEnabled) OutputTimer = 0;
  OutputEnabled = Value;
}

float TCompass::VariationStep(const TD2DImageButton* Button) {
  // The press itself counts 0 repeats, the first repeated click 1.
  const int32_t n = Button ? Button->RepeatCount() : 0;
  // The first two steps add up to half a degree, 0.1 + 0.4, and later ones add 0.5. Holding the
  // button from 3.0 thus gives 3.1, 3.5, 4.0, 4.5, while a single press still allows fine setting.
  return n == 0 ? 0.1f : n == 1 ? 0.4f : 0.5f;
}

void TCompass::VariationDownClick() {
  PlaySound(FClick.get());
  SetVariation(float(double(Variation) - VariationStep(VariationDownButton) * DegToRad));
}

void TCompass::VariationUpClick() {
  PlaySound(FClick.get());
  SetVariation(float(double(Variation) + VariationStep(VariationUpButton) * DegToRad));
}

void TCompass::PageButtonClick() {
  PlaySound(FClick.get());
  Page = Page == 0 ? 1 : 0;
}

void TCompass::Simulate(const TSimInfo& SimInfo) {
  TD2DInstrument::Simulate(SimInfo);
  OutputTimer += SimInfo.DT;
}

void TCompass::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TCompass::StartSound() {
  TD2DInstrument::StartSound();
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TCompass::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

// Returns null until a full period has passed. The result points into this object and the next
// successful call overwrites it.
const void* TCompass::GetOutputRecord() {
  if (!OutputEnabled || OutputTimer < OutputPeriod) return nullptr;
  FOutput.HeadingDegrees = float(double(Heading) * 180 / Pi);
  FOutput.Deviation = 0;
  FOutput.VariationDegrees = float(double(Variation) * 180 / Pi);
  // Subtracting the period instead of zeroing keeps the remainder, so the average rate holds when
  // frames do not line up with it.
  OutputTimer -= OutputPeriod;
  return &FOutput;
}

void TCompass::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  Page = Ini.ReadInteger(Section, "CompassPage", 0) == 1 ? 1 : 0;
  // The current value is the default, so a missing key changes nothing, and SetVariation rejects a
  // non-finite one.
  SetVariation(float(Ini.ReadFloat(Section, "Variation", Variation)));
}

void TCompass::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteInteger(Section, "CompassPage", Page);
  Ini.WriteFloat(Section, "Variation", Variation);
}

void TCompass::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  if (Page == 0) {
    TD2DVertex card[4], needle[2];
    // The builder takes the quad's centre.
    BuildRotatedQuadVertices(card, float(X + CardCentreX), float(Y + CardCentreY), CardSize, CardSize, -Course,
                             0xFFFFFFFFu, PixelRectToTex(FBgTexture.get(), CompassCardRect));
    // The card turns by -Course and the needle by -Heading, so the two differ by the variation
    // used for Course: heading 0.5 and variation 0.1 turn them by -0.4 and -0.5 rad.
    BuildPolarLineVertices(needle, float(X + CardCentreX), float(Y + CardCentreY), float(-double(Heading) - Pi / 2),
                           NeedleLength, NeedleColor);
    // The texture object can exist without a device interface, so both are tested; otherwise the
    // card is drawn as a plain quad in its white vertex colour.
    if (FBgTexture && FBgTexture->DeviceInterface()) {
      d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
      d3d->SetTexture(0, FBgTexture.get());
    } else {
      d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    }
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, card);
    // Set again because the card may have left the textured block active, while the needle takes
    // its colour from its vertices.
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, 1, needle);
    return;
  }
  DrawReadoutPanels(d3d, X, Y, 104, DisplayBackColor);
  char b[32];
  // The labels first, then the digits: each font's texts in one draw.
  DrawLeft(Font(), TextColor, "trc", X + 19, Y + 19);
  DrawLeft(Font(), TextColor, "var", X + 19, Y + 55);
  DrawLeft(Font(), TextColor, Variation < 0 ? "W" : "E", X + 94, Y + 76);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, CourseDegrees, 0)}, X + 92, Y + 32);
  DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, VariationDegrees, 1)}, X + 92, Y + 68);
}
