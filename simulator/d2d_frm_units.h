// The units window: the user chooses in which units of measure the
// simulator shows distances, depths, velocities, temperatures, masses and
// volumes, one combo box per quantity with four presets. OK stores the six
// unit codes together under the per-user "Units" key; the instruments and
// the other windows read them when they are made or told to reload.
#pragma once

#include <array>
#include <cstdint>

#include "overlaygui/d2d_form.h"

class TD2DComboBox;
class TD2DImageButton;
class TD2DLabel;
class TD2DPanel;
struct TD2DGUIStyle;

// The quantities in the window's row order.
enum TUnitQuantity : uint8_t { uqDistance, uqDepth, uqVelocity, uqTemperature, uqMass, uqVolume };
inline constexpr int kUnitQuantityCount = 6;

// The code of a row's item; an index outside the row gives its last item.
uint32_t UnitItemCode(TUnitQuantity Quantity, int32_t Index);
// The item of a code; a code the row does not offer gives the row's
// fallback (the "Nautical" choice: nm, ft, kn, °C, kg, l).
int32_t UnitItemIndex(TUnitQuantity Quantity, uint32_t Code);

class TD2DFormUnits : public TD2DWindow {
  KV_CLASS(TD2DFormUnits, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing, opened on
  // the stored preferences.
  TD2DFormUnits(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                const TD2DGUIStyle& Style);

  uint32_t GetDistanceUnit() const { return GetUnit(uqDistance); }
  uint32_t GetDepthUnit() const { return GetUnit(uqDepth); }
  uint32_t GetVelocityUnit() const { return GetUnit(uqVelocity); }
  uint32_t GetTemperatureUnit() const { return GetUnit(uqTemperature); }
  uint32_t GetMassUnit() const { return GetUnit(uqMass); }
  uint32_t GetVolumeUnit() const { return GetUnit(uqVolume); }
  void SetDistanceUnit(uint32_t Code) { SetUnit(uqDistance, Code); }
  void SetDepthUnit(uint32_t Code) { SetUnit(uqDepth, Code); }
  void SetVelocityUnit(uint32_t Code) { SetUnit(uqVelocity, Code); }
  void SetTemperatureUnit(uint32_t Code) { SetUnit(uqTemperature, Code); }
  void SetMassUnit(uint32_t Code) { SetUnit(uqMass, Code); }
  void SetVolumeUnit(uint32_t Code) { SetUnit(uqVolume, Code); }
  uint32_t GetUnit(TUnitQuantity Quantity) const;
  void SetUnit(TUnitQuantity Quantity, uint32_t Code);

  // Stores the six codes, then closes with result 1.
  void OKClick(TD2DControl* Sender, uint8_t Shift);
  // Closes with result 2; nothing is stored.
  void CancelClick(TD2DControl* Sender, uint8_t Shift);
  // The presets set the six combos; nothing is stored until OK.
  void NauticalClick(TD2DControl* Sender, uint8_t Shift);
  void MetricClick(TD2DControl* Sender, uint8_t Shift);
  void NauticalUSClick(TD2DControl* Sender, uint8_t Shift);
  void USClick(TD2DControl* Sender, uint8_t Shift);
  void UpdateTexts();

  TD2DImageButton* OKButton = nullptr;
  TD2DImageButton* CancelButton = nullptr;
  TD2DImageButton* NauticalButton = nullptr;
  TD2DImageButton* MetricButton = nullptr;
  TD2DImageButton* NauticalUSButton = nullptr;
  TD2DImageButton* USButton = nullptr;
  TD2DPanel* FramePanel = nullptr;
  std::array<TD2DComboBox*, kUnitQuantityCount> Combos{};
  std::array<TD2DLabel*, kUnitQuantityCount> Labels{};

 private:
  void ApplyPreset(int Preset);
};

// Fills the combo with the non-empty texts in order.
void FillUnitCombo(TD2DComboBox* Combo, const std::string& Text1, const std::string& Text2,
                   const std::string& Text3, const std::string& Text4);
