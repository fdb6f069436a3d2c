#include "instruments/vector.h"

#include <cmath>

#include "engine3d/device/direct3d.h"
#include "engine3d/scenegraph/siminfo.h"
#include "engine3d/sound/sounds.h"
#include "foundation/angles.h"
#include "foundation/ini_file.h"
#include "foundation/scalars.h"
#include "instruments/instrument_helpers.h"

KV_IMPLEMENT_CLASS(TVector, TD2DInstrument)

using namespace KvD2DUtils;

namespace {
constexpr float VectorFilterSeconds = 2.0f;
constexpr int32_t CentreX = 64, CentreY = 70;
constexpr uint32_t ArrowColors[3] = {0xFF000000u, 0xFF0000CCu, 0xFFCC0000u};
constexpr uint32_t OutlineColor = 0xFF404040u;
// The boat's outline, bow up, x right and y down.
constexpr int32_t Outline[8][2] = {{0, -25}, {8, -10}, {10, 0}, {10, 20}, {-10, 20}, {-10, 0}, {-8, -10}, {0, -25}};
// The vector each read-out mode shows (index into Vectors), −1 for VMG.
constexpr int32_t ModeVector[4] = {-1, 2, 1, 0};
}  // namespace

TVector::TVector(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                 const TD2DInstrumentStyle& Style)
    : TD2DInstrument(Direct3D, DirectInput, DirectSound, Style),
      DisplayBackColor(Style.DisplayBackColor),
      TextColor(Style.TextColor),
      FClickSoundFile(Style.ClickSound) {
  PlateRect = Style.PlateRects[ipVector];
  ModeDownButton = MakeInstrumentButton(this, Style, 10, 173, 8, false, [this](TD2DControl*, uint8_t) { ModeDownClick(); });
  ModeUpButton = MakeInstrumentButton(this, Style, 38, 173, 14, false, [this](TD2DControl*, uint8_t) { ModeUpClick(); });
  PageButton = MakeInstrumentButton(this, Style, 66, 173, 10, false, [this](TD2DControl*, uint8_t) { PageButtonClick(); });
  SetBounds(FLeft, FTop, 128, 192);
}

TVector::~TVector() { DestroyTree(); }

void TVector::SetVector(int32_t Index, const TCoord3D& V, float DT) {
  if (Index < 0 || Index > 2 || !std::isfinite(V.x) || !std::isfinite(V.y)) return;
  TArrow& a = Vectors[size_t(Index)];
  a.X = FilterStep(V.x, a.X, VectorFilterSeconds, DT);
  a.Y = FilterStep(V.y, a.Y, VectorFilterSeconds, DT);
  a.Magnitude = std::hypot(a.X, a.Y);
  a.Angle = float(Angle2D(TCoord2D{a.X, a.Y}) + Pi);
  if (Mode < 4 && ModeVector[Mode] == Index)
    a.Readout = float(ConvertForDisplay(a.Magnitude, ucMetrePerSecond, DisplayUnits[duSpeed]));
}

void TVector::Simulate(const TSimInfo&) {
  if (Mode != 0) return;
  // The apparent wind points where the wind blows to; the boat gains on
  // the wind along the opposite way, so her way along it counts negative.
  VMG = float(-std::cos(double(Vectors[0].Angle) - double(Vectors[2].Angle)) * Vectors[0].Magnitude);
  VMGReadout = float(ConvertForDisplay(VMG, ucMetrePerSecond, DisplayUnits[duSpeed]));
}

void TVector::ModeDownClick() {
  PlaySound(FClick.get());
  if (Mode <= 3) Mode = uint8_t((Mode + 3) % 4);
}

void TVector::ModeUpClick() {
  PlaySound(FClick.get());
  if (Mode <= 3) Mode = uint8_t((Mode + 1) % 4);
}

void TVector::PageButtonClick() {
  PlaySound(FClick.get());
  Page = Page == 0 ? 1 : 0;
}

void TVector::AutoScale() {
  auto anyAbove = [this](float Limit) {
    for (const TArrow& a : Vectors)
      if (a.Magnitude * VectorScale > Limit) return true;
    return false;
  };
  auto allBelow = [this](float Limit) {
    for (const TArrow& a : Vectors)
      if (!(a.Magnitude * VectorScale < Limit)) return false;
    return true;
  };
  // A scale worn down to nothing cannot shrink the arrows further.
  while (anyAbove(44) && VectorScale > 1e-30f) VectorScale *= 0.6f;
  if (VectorScale < 20 && allBelow(20)) VectorScale *= 5.0f / 3.0f;
}

void TVector::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DInstrument::MouseDown(Button, Shift, X, Y);
  BeginDrag();
}

void TVector::StartSound() {
  TD2DInstrument::StartSound();
  FClick = MakeInstrumentSound(this, FClickSoundFile);
}

void TVector::StopSound() {
  FClick.reset();
  TD2DInstrument::StopSound();
}

void TVector::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  TD2DInstrument::LoadSettings(Ini, Section);
  Page = uint8_t(Ini.ReadInteger(Section, "Page", 0));
  Mode = uint8_t(Ini.ReadInteger(Section, "Mode", 0));
}

void TVector::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) {
  TD2DInstrument::SaveSettings(Ini, Section, Flag);
  Ini.WriteInteger(Section, "Page", Page);
  Ini.WriteInteger(Section, "Mode", Mode);
}

void TVector::Paint(int32_t X, int32_t Y) {
  TD2DInstrument::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  AutoScale();
  if (!d3d) return;
  // Read-out band and the swatch of the vector shown.
  TD2DVertex band[12];
  TD2DVertex* end = BuildQuadTriangles(band, float(X + 12), float(Y + 124), 104, 10, DisplayBackColor);
  const int32_t shown = Mode < 4 ? ModeVector[Mode] : -1;
  if (shown >= 0) BuildQuadTriangles(end, float(X + 107), float(Y + 126), 6, 6, ArrowColors[shown]);
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, shown >= 0 ? 4 : 2, band);
  static constexpr const char* Labels[4] = {"vmg", "vwr", "vwa", "stw"};
  if (Mode < 4) {
    DrawLeft(Font(), TextColor, Labels[Mode], X + 19, Y + 121);
    char b[32];
    const float value = shown >= 0 ? Vectors[size_t(shown)].Readout : VMGReadout;
    DrawRight(InstrumentFont(ifDigitsLarge), TextColor, {b, FormatFixedTo(b, value, 1)}, X + 92, Y + 134);
  }
  DrawLeft(Font(), TextColor, SpeedUnitName(DisplayUnits[duSpeed]), X + 94, Y + 142);

  // The outline, rotated on the wind-up page so the wind keeps its place.
  const float turn = Page == 1 ? Vectors[1].Angle : 0.0f;
  const double c = std::cos(double(turn)), s = std::sin(double(turn));
  TD2DVertex outline[8];
  for (int i = 0; i < 8; ++i) {
    const double ox = Outline[i][0], oy = Outline[i][1];
    const double x = Page == 1 ? std::nearbyint(ox * c + oy * s) : ox;
    const double y = Page == 1 ? std::nearbyint(-ox * s + oy * c) : oy;
    SetScreenVertex(outline[i], float(X + CentreX + x), float(Y + CentreY + y), OutlineColor);
  }
  d3d->DrawPrimitiveCtrl(D3DPT_LINESTRIP, 7, outline);
  TD2DVertex arrows[18];
  // V1, V3, V2 in this order.
  const int32_t order[3] = {0, 2, 1};
  for (int k = 0; k < 3; ++k) {
    const TArrow& a = Vectors[size_t(order[k])];
    const float length = float(std::nearbyint(double(a.Magnitude) * VectorScale));
    BuildArrowVertices(arrows + 6 * k, float(X + CentreX), float(Y + CentreY),
                       float(double(a.Angle) - turn - Pi / 2), length, ArrowColors[order[k]]);
  }
  d3d->DrawPrimitiveCtrl(D3DPT_LINELIST, 9, arrows);
  if (Page == 1) {
    DrawLeft(Font(), TextColor, "IW", X + 57, Y + 15);
    DrawLeft(Font(), TextColor, "HW", X + 12, Y + 55);
    DrawLeft(Font(), TextColor, "HW", X + 93, Y + 55);
    DrawLeft(Font(), TextColor, "DW", X + 53, Y + 103);
  } else {
    DrawLeft(Font(), TextColor, "BB", X + 12, Y + 55);
    DrawLeft(Font(), TextColor, "SB", X + 97, Y + 55);
  }
}
