// TD2DInstrument: the common window of the instruments over the 3D view. It
// cannot be sized by the user, is dragged by a left press anywhere on its
// body, keeps at least 32 pixels on the screen (64 at the bottom) and is
// never smaller than 64 x 64. It draws the face gradient, the border, a name
// plate, a translucent logo and a close button, keeps the six display units
// and the four instrument fonts, and stores its visibility and place in the
// situation file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "instruments/d2d_instrument_style.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_form.h"

class ID2DFont;
class TInstrumentPanel;
class TKorvaalIniFile;

using kvlib::TUnitCode;

// Indices into TD2DInstrument::Fonts.
enum TInstrumentFont : int32_t { ifText = 0, ifDigitsLarge = 1, ifDigitsSmall = 2, ifTextSmall = 3 };
// Indices into TD2DInstrument::DisplayUnits.
enum TDisplayUnit : int32_t { duDistance = 0, duDepth, duSpeed, duTemperature, duMass, duVolume };

class TD2DInstrument : public TD2DForm {
  KV_CLASS(TD2DInstrument, TD2DForm)
 public:
  TD2DInstrument(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                 const TD2DInstrumentStyle& Style);
  ~TD2DInstrument() override;

  void CreateDeviceObjects() override;
  void Paint(int32_t X, int32_t Y) override;
  void Moved() override;
  void Resized() override;
  void UpdateVertices(int32_t X, int32_t Y) override;
  void ConstrainBounds(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;

  // Pulls a proposed position back so that the instrument stays reachable,
  // against its present size; only while it has a parent of at least
  // 64 x 64 pixels.
  virtual void ClampPosition(int32_t& ALeft, int32_t& ATop);
  // The next due output record, valid until the next call; none here.
  virtual const void* GetOutputRecord() { return nullptr; }
  // Clears the measured values.
  virtual void Reset() {}
  // Visibility, place and (when sizeable) size; Section is the
  // instrument's name in the panel's table. Flag is true in ordinary runs.
  virtual void LoadSettings(TKorvaalIniFile& Ini, const std::string& Section);
  virtual void SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool Flag);

  void SetFaceColors(uint32_t TopLeft, uint32_t BottomLeft, uint32_t TopRight, uint32_t BottomRight);
  // Index 0..10 in the panel's list; 0 without a panel or when not listed.
  int32_t PanelIndex() const;
  void SetDisplayUnits(TUnitCode Distance, TUnitCode Depth, TUnitCode Speed, TUnitCode Temperature, TUnitCode Mass,
                       TUnitCode Volume);
  void CloseButtonClick(TD2DControl* Sender, uint8_t Shift);

  TD2DImageButton* CloseButton() const { return FCloseButton; }
  ID2DFont* InstrumentFont(TInstrumentFont I) const { return Fonts[size_t(I)].get(); }
  const TD2DVertex* FaceVertices() const { return FFaceVertices; }
  // Plate quad (six vertices), then logo quad.
  const TD2DVertex* DecorationVertices() const { return FDecorationVertices; }

  // Top-left, bottom-left, top-right, bottom-right.
  std::array<uint32_t, 4> FaceColors{};
  // Not owned; set by the panel right after construction.
  TInstrumentPanel* Panel = nullptr;
  // Seconds; advanced by instruments that produce output records.
  float OutputTimer = 0;
  // Indexed by TDisplayUnit.
  std::array<TUnitCode, 6> DisplayUnits{};
  // Indexed by TInstrumentFont.
  std::array<std::shared_ptr<ID2DFont>, 4> Fonts;
  // Pixels of the decoration texture; PlateRect all zero when none.
  TD2DRect LogoRect;
  TD2DRect PlateRect;

 protected:
  void RemoveChild(TD2DComponent* Child) override;

  TD2DImageButton* FCloseButton = nullptr;
  TD2DVertex FFaceVertices[4]{};
  TD2DVertex FDecorationVertices[12]{};
};

// The class reference through which the panel creates every instrument.
using TD2DInstrumentClass = TD2DInstrument* (*)(TDirect3D*, TDirectInput*, TDirectSound*,
                                                const TD2DInstrumentStyle&);

template <class T>
TD2DInstrument* CreateInstrument(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                 const TD2DInstrumentStyle& Style) {
  return new T(Direct3D, DirectInput, DirectSound, Style);
}
