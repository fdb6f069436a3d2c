/*
 * Builds and runs a modal dialog that picks the interface language and six display units. The unit
 * lists are driven by tables: kLists gives each list's texts and codes, and kSystems the choices
 * each system button makes. Both tables, Lists(), the labels and the stored preferences keep one
 * order, distance, depth, velocity, temperature, mass, volume, and must change together. Selecting
 * a language switches the program at once and refills all texts, whereas units stay mere list
 * choices until ExecutePreferences writes them after OK.
 */
#include "server/app/frm_preferences.h"

#include "foundation/registry_settings.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/std_controls.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFormPreferences, TForm)

namespace {

// The dialog's own texts.
namespace Str {
// Each text lists its translations in a fixed order: English, Dutch, German, French, Spanish,
// Italian, Danish, Swedish. Literals with letters beyond ASCII carry the _cp suffix, and a new one
// should follow suit.
const TLangText Distance{"Distance", "Afstand", "Entfernung", "Distance", "Distancia", "Distanza", "Afstand", "Avstånd"_cp};
const TLangText Depth{"Depth", "Diepte", "Tiefe", "Profondeur", "Profundidad", "Profondità"_cp, "Dybde", "Djup"};
const TLangText Velocity{"Velocity", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Hastighed", "Hastighet"};
const TLangText Temperature{"Temperature", "Temperatuur", "Temperatur", "Température"_cp, "Temperatura", "Temperatura", "Temperatur", "Temperatur"};
const TLangText Mass{"Mass", "Massa", "Masse", "Masse", "Masa", "Massa", "Masse", "Massa"};
const TLangText Volume{"Volume", "Volume", "Volumen", "Volume", "Volumen", "Volume", "Volumen", "Volym"};
const TLangText Metric{"Metric", "Metrisch", "Metrisch", "Métrique"_cp, "Métrico"_cp, "Metrico", "Metrisk", "Metrisk"};
const TLangText Nautical{"Nautical", "Nautisch", "Nautisch", "Nautique", "Náutico"_cp, "Nautico", "Nautisk", "Nautisk"};
const TLangText NauticalUS{"Nautical US", "Nautisch VS", "Nautisch US", "Nautique US", "Náutico EE. UU."_cp, "Nautico USA", "Nautisk US", "Nautisk US"};
const TLangText US{"US", "VS", "US", "US", "EE. UU.", "USA", "US", "US"};
const TLangText Language{"Language", "Taal", "Sprache", "Langue", "Idioma", "Lingua", "Sprog", "Språk"_cp};
// Inside the form's methods the plain name Units means the member function, so this text has to be
// written Str::Units there.
const TLangText Units{"Units", "Eenheden", "Einheiten", "Unités"_cp, "Unidades", "Unità"_cp, "Enheder", "Enheter"};
const TLangText Km{"km (kilometers)", "km (kilometer)", "km (Kilometer)", "km (kilomètres)"_cp, "km (kilómetros)"_cp, "km (chilometri)", "km (kilometer)", "km (kilometer)"};
const TLangText Mile{"mi (statute miles)", "mi (Engelse mijlen)", "mi (Landmeilen)", "mi (miles terrestres)", "mi (millas terrestres)", "mi (miglia terrestri)", "mi (engelske mil)", "mi (engelska mil)"};
const TLangText NauticalMile{"nm (nautical miles)", "nm (zeemijlen)", "nm (Seemeilen)", "nm (milles nautiques)", "nm (millas náuticas)"_cp, "nm (miglia nautiche)", "nm (sømil)"_cp, "nm (nautiska mil)"};
const TLangText Metre{"m (meters)", "m (meter)", "m (Meter)", "m (mètres)"_cp, "m (metros)", "m (metri)", "m (meter)", "m (meter)"};
const TLangText Foot{"ft (feet)", "ft (voet)", "ft (Fuß)"_cp, "ft (pieds)", "ft (pies)", "ft (piedi)", "ft (fod)", "ft (fot)"};
const TLangText MetresPerSecond{"m/s (meters per second)", "m/s (meter per seconde)", "m/s (Meter pro Sekunde)", "m/s (mètres par seconde)"_cp, "m/s (metros por segundo)", "m/s (metri al secondo)", "m/s (meter i sekundet)", "m/s (meter per sekund)"};
const TLangText KmPerHour{"km/h (kilometers per hour)", "km/h (kilometer per uur)", "km/h (Kilometer pro Stunde)", "km/h (kilomètres par heure)"_cp, "km/h (kilómetros por hora)"_cp, "km/h (chilometri orari)", "km/h (kilometer i timen)", "km/h (kilometer i timmen)"};
const TLangText MilesPerHour{"mph (miles per hour)", "mph (mijl per uur)", "mph (Meilen pro Stunde)", "mph (miles par heure)", "mph (millas por hora)", "mph (miglia orarie)", "mph (mil i timen)", "mph (mil i timmen)"};
const TLangText Knots{"kn (knots)", "kn (knopen)", "kn (Knoten)", "kn (nœuds)"_cp, "kn (nudos)", "kn (nodi)", "kn (knob)", "kn (knop)"};
const TLangText Celsius{"°C (degrees Celsius)"_cp, "°C (graden Celsius)"_cp, "°C (Grad Celsius)"_cp, "°C (degrés Celsius)"_cp, "°C (grados Celsius)"_cp, "°C (gradi Celsius)"_cp, "°C (grader Celsius)"_cp, "°C (grader Celsius)"_cp};
const TLangText Fahrenheit{"°F (degrees Fahrenheit)"_cp, "°F (graden Fahrenheit)"_cp, "°F (Grad Fahrenheit)"_cp, "°F (degrés Fahrenheit)"_cp, "°F (grados Fahrenheit)"_cp, "°F (gradi Fahrenheit)"_cp, "°F (grader Fahrenheit)"_cp, "°F (grader Fahrenheit)"_cp};
const TLangText Kilogram{"kg (kilograms)", "kg (kilogram)", "kg (Kilogramm)", "kg (kilogrammes)", "kg (kilogramos)", "kg (chilogrammi)", "kg (kilogram)", "kg (kilogram)"};
const TLangText Pound{"lb (pounds)", "lb (pond)", "lb (Pfund)", "lb (livres)", "lb (libras)", "lb (libbre)", "lb (pund)", "lb (pund)"};
const TLangText Litre{"l (litres)", "l (liter)", "l (Liter)", "l (litres)", "l (litros)", "l (litri)", "l (liter)", "l (liter)"};
const TLangText Gallon{"gal (US gallons)", "gal (Amerikaanse gallons)", "gal (US-Gallonen)", "gal (gallons US)", "gal (galones EE. UU.)", "gal (galloni USA)", "gal (amerikanske gallons)", "gal (amerikanska gallon)"};
}  // namespace Str
using namespace Str;

// One list: its items' texts and unit codes, and the item a stored code
// shows (the last item for codes not listed, where the table says so).
struct TUnitList {
  // Pointers to the texts, not translated strings, so the lists can be refilled in whatever
  // language is current. Texts and Codes run in parallel: entry i of one belongs to entry i of the
  // other.
  std::vector<const TLangText*> Texts;
  std::vector<uint32_t> Codes;
  // An index into both vectors, used for a stored code that is not listed and for a list without a
  // valid selection.
  int Fallback;
};
// An unlisted code falls back to nautical miles, feet and knots in the first three lists, and to
// Celsius, kilograms and litres in the others. The item order also matters to kSystems, which
// refers to items by index.
const TUnitList kLists[6] = {
    {{&Km, &Mile, &NauticalMile}, {0x6800E, 0x60005, 0x60006}, 2},
    {{&Metre, &Foot}, {0x6800B, 0x60002}, 1},
    {{&MetresPerSecond, &KmPerHour, &MilesPerHour, &Knots}, {0x9800B, 0x90000, 0x90001, 0x90002}, 3},
    {{&Celsius, &Fahrenheit}, {0x110000, 0x110001}, 0},
    {{&Kilogram, &Pound}, {0xB800E, 0xB0001}, 0},
    {{&Litre, &Gallon}, {0x80003, 0x80004}, 0},
};

// In the distance list 0x60005 gives 1, statute miles; a code that is not there gives the fallback
// 2, nautical miles.
int IndexOfUnit(const TUnitList& list, uint32_t code) {
  for (size_t i = 0; i < list.Codes.size(); ++i)
    if (list.Codes[i] == code) return static_cast<int>(i);
  return list.Fallback;
}

// The list indices each unit-system button sets.
constexpr int kSystems[4][6] = {{0, 0, 0, 0, 0, 0}, {2, 1, 3, 0, 0, 0}, {2, 1, 3, 1, 1, 1}, {1, 1, 2, 1, 1, 1}};

}  // namespace

// The order matters: all controls are made first, SelectLanguage then fills the unit lists by way
// of UpdateTexts, and only after that can the stored units be selected in them.
TFormPreferences::TFormPreferences(TComponent* AOwner, TLanguages OfferedLanguages, TLanguage Language)
    : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 380, 330);
  PageControl = new TPageControl(this);
  PageControl->SetName("PageControl");
  PageControl->SetParent(this);
  PageControl->SetBounds(8, 8, 364, 270);
  TabSheetLanguage = new TTabSheet(this);
  TabSheetLanguage->SetPageControl(PageControl);
  TabSheetUnits = new TTabSheet(this);
  TabSheetUnits->SetPageControl(PageControl);

  ListViewLanguage = new TImageListView(this);
  ListViewLanguage->SetName("ListViewLanguage");
  ListViewLanguage->SetParent(TabSheetLanguage);
  ListViewLanguage->SetBounds(8, 8, 340, 220);
  // Languages are numbered from 1, as 0 means none. Each item carries its language code as data,
  // because with some languages not offered the item's index does not tell the language.
  for (TLanguage l = 1; l <= LanguageCount; ++l)
    if (LanguageIn(l, OfferedLanguages)) ListViewLanguage->AddItem(LanguageNativeName(l), LanguageFlag(l), l);
  // Connected after the list is filled, so adding items cannot call the handler, which relabels
  // controls that do not exist yet at this point.
  ListViewLanguage->OnSelectItem = MakeDelegate<&TFormPreferences::ListViewLanguageChange>(this);

  const char* names[6] = {"ComboBoxDistance", "ComboBoxDepth", "ComboBoxVelocity",
                          "ComboBoxTemperature", "ComboBoxMass", "ComboBoxVolume"};
  std::array<TComboBox*, 6> lists{};
  for (int i = 0; i < 6; ++i) {
    UnitLabels[size_t(i)] = new TLabel(this);
    UnitLabels[size_t(i)]->SetParent(TabSheetUnits);
    UnitLabels[size_t(i)]->SetBounds(8, 12 + i * 30, 110, 17);
    lists[size_t(i)] = new TComboBox(this);
    lists[size_t(i)]->SetName(names[i]);
    lists[size_t(i)]->SetParent(TabSheetUnits);
    lists[size_t(i)]->SetBounds(120, 8 + i * 30, 228, 24);
    // The user can pick an item but not type a text, so a choice always corresponds to a code in
    // the table.
    lists[size_t(i)]->SetDropDownList(true);
  }
  // Lists() reads these members, so they must be set before SelectLanguage runs UpdateTexts.
  ComboBoxDistance = lists[0];
  ComboBoxDepth = lists[1];
  ComboBoxVelocity = lists[2];
  ComboBoxTemperature = lists[3];
  ComboBoxMass = lists[4];
  ComboBoxVolume = lists[5];
  // The four buttons share one handler, which tells them apart by Sender. They are 80 wide and 86
  // apart, leaving gaps of 6.
  auto systemButton = [this](const char* name, int x) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(TabSheetUnits);
    b->SetBounds(x, 196, 80, 25);
    b->OnClick = MakeDelegate<&TFormPreferences::UnitSystemClick>(this);
    return b;
  };
  ButtonMetric = systemButton("ButtonMetric", 8);
  ButtonNautical = systemButton("ButtonNautical", 94);
  ButtonNauticalUS = systemButton("ButtonNauticalUS", 180);
  ButtonUS = systemButton("ButtonUS", 266);
  ButtonOK = new TButton(this);
  ButtonOK->SetName("ButtonOK");
  ButtonOK->SetParent(this);
  ButtonOK->SetBounds(196, 292, 84, 25);
  // The modal result closes the dialog and is what ExecutePreferences tests to decide whether to
  // store anything.
  ButtonOK->SetModalResult(mrOk);
  ButtonOK->SetDefault(true);
  ButtonCancel = new TButton(this);
  ButtonCancel->SetName("ButtonCancel");
  ButtonCancel->SetParent(this);
  ButtonCancel->SetBounds(288, 292, 84, 25);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonCancel->SetCancel(true);

  SelectLanguage(Language);
  uint32_t stored[6] = {};
  ReadUnitPreferences(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5]);
  // Turns each stored code into an item of its list; the lists have their items by now, from the
  // UpdateTexts call inside SelectLanguage.
  for (int i = 0; i < 6; ++i) lists[size_t(i)]->SetItemIndex(IndexOfUnit(kLists[i], stored[i]));
}

// The array is a copy, but its pointers lead to the real combo boxes, so callers can select items
// through it.
std::array<TComboBox*, 6> TFormPreferences::Lists() const {
  return {ComboBoxDistance, ComboBoxDepth, ComboBoxVelocity, ComboBoxTemperature, ComboBoxMass, ComboBoxVolume};
}

void TFormPreferences::SelectLanguage(TLanguage Language) {
  // -1 doubles as the "not found" mark that keeps the loop going and as the index that selects
  // nothing.
  int found = -1;
  for (int i = ListViewLanguage->Count() - 1; i >= 0 && found < 0; --i)
    if (ListViewLanguage->ItemData(i) == Language) found = i;
  ListViewLanguage->SetItemIndex(found);
  // A language that is not offered becomes lngNone; UpdateTexts then leaves the program's language
  // as it was and disables OK.
  FLanguage = found >= 0 ? Language : lngNone;
  UpdateTexts();
}

void TFormPreferences::ListViewLanguageChange(TObject*) {
  const int i = ListViewLanguage->ItemIndex();
  // Losing the selection also ends in lngNone, so OK is disabled until a language is picked again.
  FLanguage = i >= 0 ? static_cast<TLanguage>(ListViewLanguage->ItemData(i)) : lngNone;
  UpdateTexts();
}

// Copies one row of kSystems into the lists. Nautical, for example, is {2, 1, 3, 0, 0, 0}:
// nautical miles, feet, knots, Celsius, kilograms, litres. Nautical US differs in the last three,
// which become Fahrenheit, pounds and gallons. Nothing is stored here, so Cancel still drops the
// choice.
void TFormPreferences::UnitSystemClick(TObject* Sender) {
  const TButton* buttons[4] = {ButtonMetric, ButtonNautical, ButtonNauticalUS, ButtonUS};
  for (int s = 0; s < 4; ++s)
    if (Sender == buttons[s])
      for (int i = 0; i < 6; ++i) Lists()[size_t(i)]->SetItemIndex(kSystems[s][i]);
}

void TFormPreferences::UpdateTexts() {
  // Must come first, since LangText answers in the program's current language.
  if (FLanguage != lngNone) SetLanguage(FLanguage);
  SetCaption(LangText(StrServer::MenuPreferences));
  const TLangText* labels[6] = {&Str::Distance, &Str::Depth, &Str::Velocity, &Str::Temperature, &Str::Mass, &Str::Volume};
  for (int i = 0; i < 6; ++i) UnitLabels[size_t(i)]->SetCaption(LangText(*labels[i]));
  ButtonMetric->SetCaption(LangText(Metric));
  ButtonNautical->SetCaption(LangText(Nautical));
  ButtonNauticalUS->SetCaption(LangText(NauticalUS));
  ButtonUS->SetCaption(LangText(US));
  ButtonOK->SetCaption(LangText(KvStrings::ButtonOK));
  ButtonCancel->SetCaption(LangText(KvStrings::ButtonCancel));
  TabSheetLanguage->SetCaption(LangText(Str::Language));
  TabSheetUnits->SetCaption(LangText(Str::Units));
  for (int i = 0; i < 6; ++i) {
    TComboBox* list = Lists()[size_t(i)];
    // Refilling drops the selection, so the index is kept and set again. It stays valid because
    // the items have the same order in every language: index 1 of the depth list is "ft (feet)" in
    // English and "ft (Fuß)" in German.
    const int index = list->ItemIndex();
    list->Items().Clear();
    for (const TLangText* t : kLists[i].Texts) list->Items().Add(LangText(*t));
    list->SetItemIndex(index);
  }
  // Keeps the dialog from being confirmed without a language, so ExecutePreferences does not hand
  // lngNone to its caller on OK.
  ButtonOK->SetEnabled(FLanguage != lngNone);
}

std::array<uint32_t, 6> TFormPreferences::Units() const {
  std::array<uint32_t, 6> codes{};
  for (int i = 0; i < 6; ++i) {
    const int index = Lists()[size_t(i)]->ItemIndex();
    const auto& list = kLists[i];
    // Index 2 of the velocity list gives 0x90001, miles per hour. With no selection the index is
    // negative and the list's fallback is used, so the result is a listed code in any case.
    codes[size_t(i)] = list.Codes[index >= 0 && index < int(list.Codes.size()) ? size_t(index) : size_t(list.Fallback)];
  }
  return codes;
}

bool ExecutePreferences(TComponent* Owner, TLanguages OfferedLanguages, TLanguage& Language) {
  TFormPreferences form(Owner, OfferedLanguages, Language);
  // Leaves before anything is written: the stored units and the caller's Language stay as they
  // were.
  if (form.ShowModal() != mrOk) return false;
  // The form is local and is destroyed on return, so its choices are read here, while it still
  // exists.
  const std::array<uint32_t, 6> u = form.Units();
  WriteUnitPreferences(u[0], u[1], u[2], u[3], u[4], u[5]);
  Language = form.SelectedLanguage();
  return true;
}
