// The server's "Preferences" dialog: the interface language, chosen from
// the offered ones and tried out at once, and the six display units of
// measure (distance, depth, velocity, temperature, mass, volume), with four
// buttons that set all six to one system. The units are stored per user
// and read by the environment and summary pages.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/lang.h"
#include "platform/vcl/forms.h"

class TButton;
class TComboBox;
class TImageListView;
class TLabel;
class TPageControl;
class TTabSheet;

class TFormPreferences : public TForm {
  KV_CLASS(TFormPreferences, TForm)
 public:
  TFormPreferences(TComponent* AOwner, TLanguages OfferedLanguages, TLanguage Language);

  // Searches from the last item to the first; not found: none selected
  // and language 0. Then UpdateTexts.
  void SelectLanguage(TLanguage Language);
  // 0 when no item is selected.
  TLanguage SelectedLanguage() const noexcept { return FLanguage; }
  // Makes the selected language the program's and relabels the dialog,
  // keeping every list's choice; OK only while a language is selected.
  void UpdateTexts();
  // The six unit codes as the lists show them (distance, depth, velocity,
  // temperature, mass, volume).
  std::array<uint32_t, 6> Units() const;

  TPageControl* PageControl;
  TTabSheet* TabSheetLanguage;
  TTabSheet* TabSheetUnits;
  TImageListView* ListViewLanguage;
  // Distance, depth, velocity, temperature, mass, volume.
  std::array<TLabel*, 6> UnitLabels{};
  TComboBox* ComboBoxDistance;
  TComboBox* ComboBoxDepth;
  TComboBox* ComboBoxVelocity;
  TComboBox* ComboBoxTemperature;
  TComboBox* ComboBoxMass;
  TComboBox* ComboBoxVolume;
  TButton* ButtonMetric;
  TButton* ButtonNautical;
  TButton* ButtonNauticalUS;
  TButton* ButtonUS;
  TButton* ButtonOK;
  TButton* ButtonCancel;

 private:
  std::array<TComboBox*, 6> Lists() const;
  void ListViewLanguageChange(TObject* Sender);
  void UnitSystemClick(TObject* Sender);

  TLanguage FLanguage = lngNone;
};

// Modal. On OK writes the six units, sets Language to the chosen one and
// answers true; on Cancel false. Either way the program's language is the
// one last tried in the dialog: the caller restores it after Cancel.
bool ExecutePreferences(TComponent* Owner, TLanguages OfferedLanguages, TLanguage& Language);
