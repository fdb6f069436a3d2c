// TEngineInstr1 to TEngineInstr7: the seven engine dashboards a boat file
// names. Each draws its whole face from one texture as one list of
// textured quads (face, needles, lamps, key, clutch switch, lever bars)
// computed from the bound engines every frame, and carries real controls
// on top: ignition keys, throttle, bucket or jet levers and small image
// buttons for the bow thruster and the lights.
//
// The seven differ only by the layout record below: engines (one or two),
// drive (screw or water jet), the places of their controls and gauges and
// the tachometer's scale. Their texture rectangles are those of the first
// dashboard with the row of parts moved below each face (DashboardRect);
// the content generator draws the images to the same rule.
//
// Parts that a boat lacks show at rest: a missing engine its gauges at 0
// and its key off, a missing tank or a tank of no volume an empty gauge, a
// missing battery 0 V. Levers for a missing engine still move and act on
// nothing. Angles are clockwise on the screen, in radians unless named.
#pragma once

#include <array>
#include <cstdint>

#include "boat/boat_frames.h"
#include "instruments/engine_instrument.h"

class TD2DButton;
class TD2DImageButton;
class TD2DTrackBar;
class TD3DFrame;
class TJetUnit;

// The pieces of a dashboard texture (index into DashboardRect).
enum TDashboardPiece : int32_t {
  dpFace,
  dpFuelNeedle,
  dpSmallNeedle,
  dpRpmNeedle,
  dpWarningLamp1,  // to dpWarningLamp1 + 4
  dpLampOn = dpWarningLamp1 + 5,
  dpLampOff,
  dpKey,
  dpLeverKnob,
  dpLeverBar,
  dpClutchFree,
  dpClutchEngaged,
  dpThrusterUp,
  dpThrusterPressed,
  dpLightsUp,
  dpLightsPressed,
  dpThrusterMinusGlyph,
  dpThrusterPlusGlyph,
  dpLightsGlyph,
  dpPieceCount
};

// How a dashboard's levers drive its engines.
enum TDashboardDrive : uint8_t {
  // Throttle levers -100..100 to throttle −1..1, with clutch switches.
  ddScrew,
  // Throttle levers over 0..1 and bucket levers over RyMin..RyMax.
  ddJetBucket,
  // Jet levers −1..1 on the jet unit.
  ddJet,
};

struct TDashboardPoint {
  int16_t X = 0, Y = 0;
};

struct TDashboardLayout {
  int32_t Variant;  // 1..7: texture entry Variant − 1
  int32_t Width, Height;
  int32_t EngineCount;
  TDashboardDrive Drive;
  // The tachometer: 0 to RpmScale turns the needle over RpmSweep degrees,
  // ending at 0°.
  float RpmScale, RpmSweep;
  bool LargeLamp;
  TDashboardPoint LargeLampAt;
  // Key buttons (28 × 28) and the centres the keys are drawn at.
  TDashboardPoint KeyButton[2], KeyCentre[2];
  TDashboardPoint LightsButton;
  bool Thruster;
  TDashboardPoint ThrusterMinus, ThrusterPlus;
  // Lamps lit at +1 and at −1.
  TDashboardPoint ThrusterLampPlus, ThrusterLampMinus;
  // Throttle (jet) levers: their top-left corners and height.
  TDashboardPoint Lever[2];
  int32_t LeverHeight;
  // Bucket levers of the bucket drive.
  TDashboardPoint Bucket[2];
  int32_t BucketHeight;
  // Lever bars: x of each, y of the middle; bucket bars likewise.
  int32_t LeverBarX[2], BarMiddle, BucketBarX[2];
  // The warning lamp row: its top, the lamps 1 to 5 of each engine (lamp 4
  // of engine 2 unused: the one lights lamp lights for both).
  int32_t LampTop;
  int32_t LampX[2][5];
  TDashboardPoint Tacho[2], Steering, Voltage[2], Fuel;
  // Variant 3's trim gauge.
  bool Trim;
  TDashboardPoint TrimAt;
  // The clutch switch as drawn (x, y, w, h) and its area (left, top,
  // right, bottom; right and bottom outside).
  TD2DRect ClutchDrawn[2], ClutchArea[2];
  // Steering without rudders: the first unit itself rather than its engine.
  bool SteerByUnit;
};

// The layout of variant 1..7; a number outside gives the first.
const TDashboardLayout& DashboardLayout(int32_t Variant);
// Pixels (left, top, right, bottom) of a piece in a dashboard's texture:
// the first dashboard's table, its row of parts moved below the face.
TD2DRect DashboardRect(const TDashboardLayout& Layout, TDashboardPiece Piece);

// The face's needle angles, radians clockwise from the needle's image.
// Tachometer: 0 rpm at −RpmSweep degrees, RpmScale at 0, no stop above.
float TachoNeedleAngle(const TDashboardLayout& Layout, float Rpm);
// Steering: three times the rudder angle Rz (rad), held within ±2.2,
// pointing down at amidships.
float SteeringNeedleAngle(double Rz);
// Voltage: 185° at 0 V, 85° more at 15 V.
float VoltageNeedleAngle(float Volts);
// Fuel: 145° empty, 35° full; a tank of no volume reads empty.
float FuelNeedleAngle(float Volume, float MaxVolume);
// Trim: 55° at the lowest trim, −55° at RyMaxTrim; 0 without a trim range.
float TrimNeedleAngle(double Trim, float RyMaxTrim);

class TEngineDashboard : public TEngineInstr {
  KV_CLASS(TEngineDashboard, TEngineInstr)
 public:
  // The most quads any dashboard draws.
  static constexpr int32_t MaxQuads = 24;

  TEngineDashboard(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                   const TD2DInstrumentStyle& Style, const TDashboardLayout& Layout);
  ~TEngineDashboard() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseMove(uint8_t Shift, int32_t X, int32_t Y) override;
  void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;
  // The jet dashboards have no clutch.
  void SetClutch1(bool Engaged) override;
  void SetClutch2(bool Engaged) override;

  // Builds the face's quads for the screen origin (X, Y) and answers the
  // vertex count; Paint draws them.
  int32_t BuildFace(int32_t X, int32_t Y);
  const TD2DVertex* FaceQuads() const { return FQuads.data(); }
  // Angles the face shows now, radians.
  float TachoAngle(int32_t Engine) const;
  float SteeringAngle() const;
  float VoltageAngle() const;
  float FuelAngle() const;
  float TrimAngle() const;
  float KeyAngle(int32_t Engine) const;

  const TDashboardLayout& Layout() const { return FLayout; }
  TD2DButton* KeyButton(int32_t Engine) const { return FKeys[size_t(Engine)]; }
  // Throttle or jet lever of engine 0 or 1.
  TD2DTrackBar* Lever(int32_t Engine) const { return FLevers[size_t(Engine)]; }
  TD2DTrackBar* BucketLever(int32_t Engine) const { return FBuckets[size_t(Engine)]; }
  TD2DImageButton* ThrusterMinusButton() const { return FThrusterMinus; }
  TD2DImageButton* ThrusterPlusButton() const { return FThrusterPlus; }
  TD2DImageButton* LightsButton() const { return FLights; }

  // The throttle seen at each lever's last change.
  float PrevThrottle1 = 0, PrevThrottle2 = 0;
  bool ClutchPressed1 = false, ClutchPressed2 = false;
  // Lever-end clicks played (the sound may be missing).
  int32_t LeverClicks = 0;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

 private:
  TFuelEngine* Engine(int32_t I) const { return I == 0 ? FEngine1 : FEngine2; }
  bool& LeverInput(int32_t I) { return I == 0 ? LeverInput1 : LeverInput2; }
  float& PrevThrottle(int32_t I) { return I == 0 ? PrevThrottle1 : PrevThrottle2; }
  bool& ClutchPressed(int32_t I) { return I == 0 ? ClutchPressed1 : ClutchPressed2; }
  // The engine's drive as a frame, and as a jet, or null.
  TD3DFrame* Drive(int32_t I) const;
  // The engine's water-jet unit, or none.
  TJetUnit* Jet(int32_t I) const;
  // The reversing bucket of that unit, or none.
  TD3DFrame* JetBucket(int32_t I) const;
  void MakeControls(const TD2DInstrumentStyle& Style);
  void KeyClick(int32_t I);
  void LeverChanged(int32_t I);
  void BucketChanged(int32_t I);
  void FollowEngine(int32_t I);
  bool InClutchArea(int32_t I, int32_t X, int32_t Y) const;
  TD2DVertex* Quad(TD2DVertex* V, int32_t X, int32_t Y, int32_t W, int32_t H, TDashboardPiece Piece) const;
  TD2DVertex* Needle(TD2DVertex* V, TDashboardPoint Centre, int32_t W, int32_t H, float Angle,
                     TDashboardPiece Piece) const;
  TD2DVertex* Bar(TD2DVertex* V, int32_t X, int32_t Y, int32_t Position, int32_t Factor) const;

  const TDashboardLayout& FLayout;
  std::array<TD2DRect, dpPieceCount> FRects{};
  std::array<TD2DButton*, 2> FKeys{};
  std::array<TD2DTrackBar*, 2> FLevers{};
  std::array<TD2DTrackBar*, 2> FBuckets{};
  TD2DImageButton* FThrusterMinus = nullptr;
  TD2DImageButton* FThrusterPlus = nullptr;
  TD2DImageButton* FLights = nullptr;
  std::array<TD2DVertex, MaxQuads * 6> FQuads{};
};

#define KV_DASHBOARD(Name)                                                                            \
  class Name : public TEngineDashboard {                                                              \
    KV_CLASS(Name, TEngineDashboard)                                                                  \
   public:                                                                                            \
    Name(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,                   \
         const TD2DInstrumentStyle& Style);                                                           \
    ~Name() override { DestroyTree(); }                                                               \
  };

KV_DASHBOARD(TEngineInstr1)
KV_DASHBOARD(TEngineInstr2)
KV_DASHBOARD(TEngineInstr3)
KV_DASHBOARD(TEngineInstr4)
KV_DASHBOARD(TEngineInstr5)
KV_DASHBOARD(TEngineInstr6)
KV_DASHBOARD(TEngineInstr7)

#undef KV_DASHBOARD

// The class of a variant; an ordinal outside 0..6 gives the first.
TD2DInstrumentClass EngineInstrumentClass(TEngineInstrument Variant);
