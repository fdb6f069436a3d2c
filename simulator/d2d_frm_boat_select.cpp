/*
 * Runs the modal dialog in which a boat and one of its styles are chosen. The constructor fills
 * the boat list from the installed catalogue and selects the given boat; that selection, like a
 * later one by the user, goes through BoatChange, which rebuilds the styles, the details and the
 * picture. Boats and StyleNames run parallel to the items of their combo boxes, so an item index
 * is also an index into them. The style can be selected only after the boat, because changing the
 * boat replaces the style list.
 */
#include "simulator/d2d_frm_boat_select.h"

#include "foundation/file_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/installed_content.h"
#include "foundation/lang.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "foundation/units_glue.h"
#include "kvlib/units/units.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "platform/core/folders.h"
#include "platform/core/stringlist.h"
#include "platform/core/text.h"
#include "simulator/boat_sim.h"
#include "simulator/boat_styles.h"
#include "simulator/d2d_boat_settings_pages.h"
#include "simulator/d2d_dialog_parts.h"

KV_IMPLEMENT_CLASS(TD2DFormBoatSelect, TD2DWindow)

namespace {

// Rows 20 pixels apart: the first four are version, date, load and mooring speed, the last two the
// screw directions, which may stay blank.
constexpr int32_t kDetailTops[6] = {90, 110, 130, 150, 170, 190};

// A code that UnitToStr rejects with an exception yields an empty text, so the value is shown
// without a unit instead of the dialog failing.
std::string UnitText(uint32_t Code) {
  try {
    return UnitToStr(Code);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Looks beside the boat file for a picture of the same name. The order of the extensions decides:
// with both a .bmp and a .jpg present, the .bmp is taken. Empty if there is none.
std::string BoatPictureFile(const std::string& BoatFileName) {
  for (const char* ext : {".bmp", ".tga", ".jpg"}) {
    const std::string file = ChangeFileExt(BoatFileName, ext);
    if (FileExists(file)) return file;
  }
  return {};
}

TD2DFormBoatSelect::TD2DFormBoatSelect(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                       TBoatSim& BoatSim, const TGUID& BoatGUID, const std::string& StyleName,
                                       const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound), FBoatSim(BoatSim) {
  uint32_t distance = 0, depth = 0, temperature = 0, volume = 0;
  ReadUnitPreferences(distance, depth, VelocityUnit, temperature, MassUnit, volume);
  // Fallbacks for preferences that cannot be used. Both units must be settled before ShowDetails
  // converts into them.
  MassUnit = UsableUnit(MassUnit, kvlib::ucKilogram);
  VelocityUnit = UsableUnit(VelocityUnit, kvlib::ucMetrePerSecond);
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  SetControlOptions(uint8_t(ControlOptions() | coChildrenFirst));
  ApplyStyle(450, 360, false, Style.Window);

  // Controls.
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OKClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OKButton, CancelButton);
  CreateD2DLabel(BoatLabel, this, 15, 25, 50, 17, Style.Label);
  CreateD2DComboBox(BoatCombo, this, 60, 27, 300, 17, [this](TD2DControl* s) { BoatChange(s); }, Style.ComboBox);
  CreateD2DLabel(StyleLabel, this, 15, 50, 50, 17, Style.Label);
  // No change handler: the chosen style is looked up when GetSelectedStyle is called.
  CreateD2DComboBox(StyleCombo, this, 60, 52, 300, 17, nullptr, Style.ComboBox);
  TD2DPanel* line = nullptr;
  TPanelStyle lineStyle = MakePanelStyle(nullptr, 0, {}, 0, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u, {},
                                         "", 0);
  CreateD2DPanel(line, this, 10, 80, 430, 1, lineStyle);
  CreateD2DPanel(PicturePanel, this, 20, 90, 200, 200, Style.Panel);
  PicturePanel->SetStretchTexture(true);
  PicturePanel->SetColor(0xFFFFFFFFu);
  for (size_t i = 0; i < 6; ++i) {
    CreateD2DLabel(NameLabels[i], this, 225, kDetailTops[i], 140, 20, Style.Label);
    CreateD2DLabel(ValueLabels[i], this, 365, kDetailTops[i], 160, 20, Style.Label);
  }

  // The catalogue, last entry first.
  TInstalledBoats& boats = FBoatSim.InstalledBoats();
  // Both lists grow together and in reverse: of three catalogue entries, the third gets index 0.
  // The pointers are borrowed, so the catalogue's entries must outlive their use here.
  for (int32_t i = boats.GetCount() - 1; i >= 0; --i) {
    const TInstalledBoat* b = boats.GetItem(i);
    Boats.push_back(b);
    BoatCombo->Items.push_back(b->Description);
  }
  // If the GUID is not in the catalogue, this call changes nothing. UpdateTexts comes last and
  // fills the details once more, with the captions.
  SelectBoat(BoatGUID);
  SelectStyle(StyleName);
  UpdateTexts();
}

// An item index of -1 means no selection and gives null, which callers must check.
const TInstalledBoat* TD2DFormBoatSelect::SelectedBoat() const {
  const int32_t i = BoatCombo->ItemIndex();
  return i >= 0 && size_t(i) < Boats.size() ? Boats[size_t(i)] : nullptr;
}

void TD2DFormBoatSelect::OKClick(TD2DControl*, uint8_t) { Close(1); }
void TD2DFormBoatSelect::CancelClick(TD2DControl*, uint8_t) { Close(2); }

// The search runs from the end and stops at the first match, so of two boats with the same GUID
// the earlier catalogue entry wins, the list being reversed. An unknown or already selected boat
// leaves the dialog, including its chosen style, as it is.
void TD2DFormBoatSelect::SelectBoat(const TGUID& GUID) {
  int32_t found = -1;
  for (int32_t i = int32_t(Boats.size()) - 1; i >= 0 && found < 0; --i)
    if (Boats[size_t(i)]->GUID == GUID) found = i;
  if (found < 0 || found == BoatCombo->ItemIndex()) return;
  // Changing the item fires the change event, which fills the rest.
  const TD2DNotifyEvent change = BoatCombo->OnChange;
  // The handler is detached while the index is set and BoatChange is called afterwards, so the
  // page is refilled once, whether or not SetItemIndex fires the event.
  BoatCombo->OnChange = nullptr;
  BoatCombo->SetItemIndex(found);
  BoatCombo->OnChange = change;
  BoatChange(BoatCombo);
}

// The name is matched without regard to case; failing that, the style named exactly "default" is
// taken. If neither exists, the index becomes -1, which also undoes the first item preselected by
// FillStyles, and GetSelectedStyle returns an empty string.
void TD2DFormBoatSelect::SelectStyle(const std::string& Name) {
  int32_t found = -1;
  for (int32_t i = int32_t(StyleNames.size()) - 1; i >= 0 && found < 0; --i)
    if (SameText(StyleNames[size_t(i)], Name)) found = i;
  if (found < 0)
    for (int32_t i = int32_t(StyleNames.size()) - 1; i >= 0 && found < 0; --i)
      if (StyleNames[size_t(i)] == "default") found = i;
  if (found != StyleCombo->ItemIndex()) StyleCombo->SetItemIndex(found);
}

TGUID TD2DFormBoatSelect::GetSelectedBoatGUID() const {
  const TInstalledBoat* b = SelectedBoat();
  return b ? b->GUID : TGUID{};
}

// Returns the style's name, not the text shown in the combo box.
std::string TD2DFormBoatSelect::GetSelectedStyle() const {
  const int32_t i = StyleCombo->ItemIndex();
  return i >= 0 && size_t(i) < StyleNames.size() ? StyleNames[size_t(i)] : std::string();
}

void TD2DFormBoatSelect::BoatChange(TD2DControl*) {
  FillStyles();
  ShowDetails();
  ShowPicture();
}

void TD2DFormBoatSelect::FillStyles() {
  StyleNames.clear();
  // The selection is dropped before the items are cleared, so the index does not point at an item
  // that is gone.
  StyleCombo->SetItemIndex(-1);
  StyleCombo->Items.clear();
  if (const TInstalledBoat* b = SelectedBoat())
    for (const TBoatStyle& style : FindBoatStyles(b->FileName)) {
      StyleNames.push_back(style.Name);
      StyleCombo->Items.push_back(style.Text);
    }
  // With fewer than two styles there is nothing to choose and the row is hidden. A single style is
  // still selected below, so GetSelectedStyle returns its name.
  const bool choice = StyleNames.size() >= 2;
  StyleLabel->SetVisible(choice);
  StyleCombo->SetVisible(choice);
  if (!StyleNames.empty()) StyleCombo->SetItemIndex(0);
}

void TD2DFormBoatSelect::ShowPicture() {
  const TInstalledBoat* b = SelectedBoat();
  PictureFile = b ? BoatPictureFile(b->FileName) : std::string();
  // Also called with an empty name, when there is no boat or no picture, so that the previous
  // boat's file name is replaced.
  PicturePanel->SetTextureFile(PictureFile);
  if (!PictureFile.empty()) PicturePanel->SetTextureRect({0, 0, PicturePanel->Width(), PicturePanel->Height()});
}

void TD2DFormBoatSelect::ShowDetails() {
  // Cleared before the check for a boat, so that without a selection no values of an earlier one
  // remain.
  for (TD2DLabel* l : ValueLabels) l->Caption.clear();
  const TInstalledBoat* b = SelectedBoat();
  if (!b) return;
  TBoatSettings s;
  FBoatSim.ReadBoatSettings(b->GUID, s);
  const TFormatSettings& fs = LocaleFormatSettings();
  ValueLabels[0]->Caption = ": " + VersionToStr(b->Version, 2);
  ValueLabels[1]->Caption = ": " + ShortDateText(b->Date);
  // Settings are in kilograms and metres per second and are converted for display only. The load
  // has no decimals, so 1234.6 becomes 1235; the speed has two.
  const double load = kvlib::UnitConvert(s.LoadMass, kvlib::ucKilogram, MassUnit);
  ValueLabels[2]->Caption = ": " + FloatToStrF(load, TFloatFormat::ffFixed, 15, 0, fs) + " " + UnitText(MassUnit);
  const double speed = kvlib::UnitConvert(s.MooringSpeedLimit, kvlib::ucMetrePerSecond, VelocityUnit);
  ValueLabels[3]->Caption = ": " + FloatToStrF(speed, TFloatFormat::ffFixed, 15, 2, fs) + " " + UnitText(VelocityUnit);
  const int32_t dirs[2] = {s.ScrewDir1, s.ScrewDir2};
  for (size_t i = 0; i < 2; ++i) {
    // Only 1 (left) and -1 (right) are shown. Any other value, such as 0, blanks the row's name as
    // well as its value, which is why these two names are set here and not in UpdateTexts.
    const bool shown = dirs[i] == 1 || dirs[i] == -1;
    NameLabels[4 + i]->Caption =
        shown ? LangText(StrClient::ScrewDirection) + (i == 0 ? " 1" : " 2") : std::string();
    ValueLabels[4 + i]->Caption =
        shown ? ": " + LangText(dirs[i] == 1 ? StrClient::Left : StrClient::Right) : std::string();
  }
}

void TD2DFormBoatSelect::UpdateTexts() {
  using namespace StrClient;
  // Qualified in full because inside the class the bare name would find the member function
  // SelectBoat.
  Caption = LangText(StrClient::SelectBoat);
  BoatLabel->Caption = LangText(Boat);
  StyleLabel->Caption = LangText(StrClient::Style);
  NameLabels[0]->Caption = LangText(StrClient::Version);
  NameLabels[1]->Caption = LangText(BoatDate);
  NameLabels[2]->Caption = LangText(Load);
  NameLabels[3]->Caption = LangText(MaxMoorSpeed);
  OKButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
  // The screw direction rows contain translated words too, so they are rebuilt with the captions.
  ShowDetails();
}
