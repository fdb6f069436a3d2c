/*
 * Translates between stored unit codes and the items of six combo boxes. kRows is the common
 * ground: the presets hold item numbers of its rows, and UpdateTexts must fill each combo in the
 * order of that row's codes, or a text would stand for another unit. The constructor reads the
 * stored codes, fills the combos and then selects the matching items. Presets move only the
 * combos, and OKClick turns the selected items back into codes and writes them.
 */
#include "simulator/d2d_frm_units.h"

#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "simulator/d2d_dialog_parts.h"

KV_IMPLEMENT_CLASS(TD2DFormUnits, TD2DWindow)

namespace {

// The unit codes of each row's items (0 ends a row) and the item that an
// unknown code selects.
struct TUnitRow {
  // The lookups go by Count and not by the closing 0, so the velocity row can use all four places.
  // A code of 0 therefore never matches the padding: for mass it gives the fallback, item 0 (kg).
  uint32_t Codes[4];
  int32_t Count;
  int32_t Fallback;
};
// Indexed by TUnitQuantity, so the rows must keep the order of that enum.
constexpr TUnitRow kRows[kUnitQuantityCount] = {
    {{0x0006800E, 0x00060005, 0x00060006, 0}, 3, 2},           // km, mi, nm
    {{0x0006800B, 0x00060002, 0, 0}, 2, 1},                    // m, ft
    {{0x0009800B, 0x00090000, 0x00090001, 0x00090002}, 4, 3},  // m/s, km/h, mph, kn
    {{0x00110000, 0x00110001, 0, 0}, 2, 0},                    // °C, °F
    {{0x000B800E, 0x000B0001, 0, 0}, 2, 0},                    // kg, lb
    {{0x00080003, 0x00080004, 0, 0}, 2, 0},                    // l, US gal
};

// Item indices of the presets: Nautical, Metric, Nautical US, US.
constexpr int32_t kPresets[4][kUnitQuantityCount] = {
    {2, 1, 3, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {2, 1, 3, 1, 1, 1},
    {1, 1, 2, 1, 1, 1},
};

// The rows are 30 apart. The last one ends at 170 + 17 = 187, above the preset buttons at 225.
constexpr int32_t kRowTops[kUnitQuantityCount] = {20, 50, 80, 110, 140, 170};

}  // namespace

// A combo without a selection (-1) reads as the last item, which need not be the row's fallback.
// For mass, -1 becomes index 1 (lb), whereas UnitItemIndex turns an unknown code into 0 (kg).
uint32_t UnitItemCode(TUnitQuantity Quantity, int32_t Index) {
  const TUnitRow& row = kRows[Quantity];
  if (Index < 0 || Index >= row.Count) Index = row.Count - 1;
  return row.Codes[Index];
}

int32_t UnitItemIndex(TUnitQuantity Quantity, uint32_t Code) {
  const TUnitRow& row = kRows[Quantity];
  for (int32_t i = 0; i < row.Count; ++i)
    if (row.Codes[i] == Code) return i;
  return row.Fallback;
}

// An empty text takes no place, so the items after it would move up and no longer match their
// codes. The calls in UpdateTexts therefore put the empty texts at the end.
void FillUnitCombo(TD2DComboBox* Combo, const std::string& Text1, const std::string& Text2,
                   const std::string& Text3, const std::string& Text4) {
  Combo->Items.clear();
  for (const std::string* t : {&Text1, &Text2, &Text3, &Text4})
    if (!t->empty()) Combo->Items.push_back(*t);
}

TD2DFormUnits::TD2DFormUnits(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                             const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);

  // Controls.
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OKClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OKButton, CancelButton);
  CreateD2DPanel(FramePanel, this, 50, 50, 350, 250, Style.Group.Frame);
  for (int q = 0; q < kUnitQuantityCount; ++q) {
    CreateD2DLabel(Labels[size_t(q)], FramePanel, 20, kRowTops[q], 90, 17, Style.Label);
    CreateD2DComboBox(Combos[size_t(q)], FramePanel, 120, kRowTops[q], 220, 17, nullptr, Style.ComboBox);
  }
  CreateD2DImageButton(NauticalButton, FramePanel, 10, 225, 75, 17,
                       [this](TD2DControl* s, uint8_t k) { NauticalClick(s, k); }, Style.Button);
  CreateD2DImageButton(MetricButton, FramePanel, 95, 225, 75, 17,
                       [this](TD2DControl* s, uint8_t k) { MetricClick(s, k); }, Style.Button);
  CreateD2DImageButton(NauticalUSButton, FramePanel, 180, 225, 75, 17,
                       [this](TD2DControl* s, uint8_t k) { NauticalUSClick(s, k); }, Style.Button);
  CreateD2DImageButton(USButton, FramePanel, 265, 225, 75, 17,
                       [this](TD2DControl* s, uint8_t k) { USClick(s, k); }, Style.Button);

  // The stored choices.
  uint32_t codes[kUnitQuantityCount];
  ReadUnitPreferences(codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]);
  // Fills the combos, which must have their items before SetUnit selects among them.
  UpdateTexts();
  for (int q = 0; q < kUnitQuantityCount; ++q) SetUnit(TUnitQuantity(q), codes[q]);
}

uint32_t TD2DFormUnits::GetUnit(TUnitQuantity Quantity) const {
  return UnitItemCode(Quantity, Combos[Quantity]->ItemIndex());
}

void TD2DFormUnits::SetUnit(TUnitQuantity Quantity, uint32_t Code) {
  Combos[Quantity]->SetItemIndex(UnitItemIndex(Quantity, Code));
}

// What is written is what the combos show. A stored code that its row does not offer was replaced
// by the fallback on opening, so a distance stored as metres is written back as nautical miles.
void TD2DFormUnits::OKClick(TD2DControl*, uint8_t) {
  WriteUnitPreferences(GetDistanceUnit(), GetDepthUnit(), GetVelocityUnit(), GetTemperatureUnit(), GetMassUnit(),
                       GetVolumeUnit());
  Close(1);
}

void TD2DFormUnits::CancelClick(TD2DControl*, uint8_t) { Close(2); }

// Preset is a row of kPresets and is not checked; the four click handlers pass 0 to 3. Preset 3
// selects items 1, 1, 2, 1, 1, 1: mi, ft, mph, °F, lb and US gal.
void TD2DFormUnits::ApplyPreset(int Preset) {
  for (int q = 0; q < kUnitQuantityCount; ++q) Combos[size_t(q)]->SetItemIndex(kPresets[Preset][q]);
}

void TD2DFormUnits::NauticalClick(TD2DControl*, uint8_t) { ApplyPreset(0); }
void TD2DFormUnits::MetricClick(TD2DControl*, uint8_t) { ApplyPreset(1); }
void TD2DFormUnits::NauticalUSClick(TD2DControl*, uint8_t) { ApplyPreset(2); }
void TD2DFormUnits::USClick(TD2DControl*, uint8_t) { ApplyPreset(3); }

void TD2DFormUnits::UpdateTexts() {
  using namespace StrClient;
  Caption = LangText(Units);
  // In the order of TUnitQuantity, since names[q] goes to Labels[q].
  const TLangText* names[kUnitQuantityCount] = {&Distance, &Depth, &Velocity, &Temperature, &Mass, &Volume};
  for (int q = 0; q < kUnitQuantityCount; ++q) Labels[size_t(q)]->Caption = LangText(*names[q]) + ":";
  NauticalButton->Caption = LangText(UnitsNautical);
  MetricButton->Caption = LangText(UnitsMetric);
  NauticalUSButton->Caption = LangText(UnitsNauticalUS);
  USButton->Caption = LangText(UnitsUS);
  OKButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  // Refilling empties the selection: keep each row's item.
  int32_t items[kUnitQuantityCount];
  for (int q = 0; q < kUnitQuantityCount; ++q) items[q] = Combos[size_t(q)]->ItemIndex();
  // The texts of this and the following calls stand in the order of the codes in kRows. A unit
  // added to one place needs its partner at the same position in the other.
  FillUnitCombo(Combos[uqDistance], LangText(UnitKilometers), LangText(UnitStatuteMiles),
                LangText(UnitNauticalMiles), "");
  FillUnitCombo(Combos[uqDepth], LangText(UnitMeters), LangText(UnitFeet), "", "");
  FillUnitCombo(Combos[uqVelocity], LangText(UnitMetersPerSecond), LangText(UnitKilometersPerHour),
                LangText(UnitMilesPerHour), LangText(UnitKnots));
  FillUnitCombo(Combos[uqTemperature], LangText(UnitCelsius), LangText(UnitFahrenheit), "", "");
  FillUnitCombo(Combos[uqMass], LangText(UnitKilograms), LangText(UnitPounds), "", "");
  FillUnitCombo(Combos[uqVolume], LangText(UnitLitres), LangText(UnitUSGallons), "", "");
  // A negative item means that nothing was selected before, and that combo is left without a
  // selection.
  for (int q = 0; q < kUnitQuantityCount; ++q)
    if (items[q] >= 0) Combos[size_t(q)]->SetItemIndex(items[q]);
}
