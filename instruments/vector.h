// TVector: the boat's outline with three arrows in the boat's horizontal
// axes, bow up (page 0) or wind up (page 1): V1 the speed through the
// water (black), V2 the wind over the water (blue), V3 the apparent wind
// (red); and one value as a number: velocity made good towards the
// apparent wind ("vmg"), apparent wind speed ("vwr"), wind speed over the
// water ("vwa") or speed through the water ("stw").
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/math_types.h"
#include "instruments/d2d_instrument.h"

class TSound;

class TVector : public TD2DInstrument {
  KV_CLASS(TVector, TD2DInstrument)
 public:
  TVector(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
          const TD2DInstrumentStyle& Style);
  ~TVector() override;

  void Paint(int32_t X, int32_t Y) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSound() override;
  void StopSound() override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) override;
  void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag) override;

  // Index 0..2 for V1..V3; m/s in boat axes, DT s.
  void SetVector(int32_t Index, const TCoord3D& V, float DT);
  void SetVector1(const TCoord3D& V, float DT) { SetVector(0, V, DT); }
  void SetVector2(const TCoord3D& V, float DT) { SetVector(1, V, DT); }
  void SetVector3(const TCoord3D& V, float DT) { SetVector(2, V, DT); }
  void ModeDownClick();
  void ModeUpClick();
  void PageButtonClick();
  // Shrinks or grows VectorScale so the longest arrow fits 44 pixels.
  void AutoScale();

  struct TArrow {
    // Smoothed x, y (m/s); length; angle of the vector + π (radians);
    // length in the speed display unit while the mode shows it.
    float X = 0, Y = 0, Magnitude = 0, Angle = 0, Readout = 0;
  };
  std::array<TArrow, 3> Vectors{};
  float VMG = 0, VMGReadout = 0;
  // 0 bow up, 1 wind up.
  uint8_t Page = 0;
  // 0 "vmg", 1 "vwr", 2 "vwa", 3 "stw".
  uint8_t Mode = 0;
  // Pixels per m/s.
  float VectorScale = 1.0f;
  TD2DImageButton *ModeDownButton = nullptr, *ModeUpButton = nullptr, *PageButton = nullptr;
  uint32_t DisplayBackColor = 0, TextColor = 0;

 private:
  std::string FClickSoundFile;
  std::unique_ptr<TSound> FClick;
};
