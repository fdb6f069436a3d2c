// The configuration window: the launcher's settings of the graphics adapter
// and display mode with the windowed switch, the joystick with its X-axis
// reversal, and the user interface language. It runs modally with the
// launcher's device list; OK stores the choices in the per-user program
// key ("Devices" and "International"), read at the next start of a run.
//
// The joysticks are listed through an input object of the window's own
// (no view, no simulation loop): it is never opened, only asked for its
// devices and their stored choice. The X-axis reversal is applied at the
// click, as the running input object reads it; Cancel puts back what was
// stored when the window opened.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/device/d3d_enum.h"
#include "foundation/lang.h"
#include "foundation/vcl/ext_form.h"

class TCheckBox;
class TComboBox;
class TDirectInput;
class TImageButton;
class TImageListView;
class TJoystickProvider;
class TLabel;
class TPageControlEx;
class TTabSheet;

class TFormConfigure : public TExtForm {
  KV_CLASS(TFormConfigure, TExtForm)
 public:
  // DeviceList: the launcher's (not owned, not null). Joysticks: where the
  // game controllers are listed (null: the system's event devices).
  TFormConfigure(TComponent* AOwner, TD3DDeviceList* DeviceList, TJoystickProvider* Joysticks = nullptr);
  ~TFormConfigure() override;

  // Shows the window modally: true when the user pressed OK (the settings
  // are then stored and the chosen language is current).
  static bool Execute(TD3DDeviceList* DeviceList, TJoystickProvider* Joysticks = nullptr);

  // Selects the current language's row (none when it is not listed).
  void SelectCurrentLanguage();
  // What OK does: stores device, mode and windowed flag, the joystick and
  // the language, and makes the language current.
  void StoreSettings();
  // What Cancel does: the X-axis reversal goes back to its stored value.
  void RestoreReversal();

  // ---- handlers of the controls
  void ComboBoxDeviceChange(TObject* Sender);
  void ComboBoxJoystickChange(TObject* Sender);
  void CheckBoxReverseXAxisClick(TObject* Sender);
  void ListViewLanguageChange(TObject* Sender);

  // Fills the mode list with Device's modes, keeping the mode selected so
  // far when the device has it, else its default mode.
  void SelectDevice(TD3DDevice* Device);
  // Selects the list's entry equal to Mode (searched from the end); none
  // when the device lacks it.
  void SelectDisplayMode(const TD3DDisplayMode& Mode);
  // The selected entry's mode; without one the list's default size in
  // X8R8G8B8.
  TD3DDisplayMode SelectedDisplayMode() const;
  TD3DDevice* SelectedDevice() const;
  // Index 0 is "No joystick", then the input object's devices in order.
  void SelectJoystick(int Index);
  // HTCLIENT over a picture button or a control, HTCAPTION elsewhere.
  int NCHitTest(TPoint ScreenPoint);
  void ApplyTexts();

  TPageControlEx* PageControl;
  TTabSheet* TabSheetDisplay;
  TTabSheet* TabSheetControls;
  TTabSheet* TabSheetLanguage;
  TLabel* LabelDevice;
  TComboBox* ComboBoxDevice;
  TLabel* LabelDisplayMode;
  TComboBox* ComboBoxDisplayMode;
  TCheckBox* CheckBoxWindowed;
  TLabel* LabelJoyStick;
  TComboBox* ComboBoxJoystick;
  TCheckBox* CheckBoxReverseXAxis;
  TImageListView* ListViewLanguage;
  TImageButton* ButtonOk;
  TImageButton* ButtonCancel;

  // The lowest enabled language, and the one chosen in the list.
  TLanguage DefaultLanguage = lngEnglish;
  TLanguage SelectedLanguage = lngEnglish;
  TD3DDeviceList* DeviceList;
  // Used only for its devices and the joystick settings.
  std::unique_ptr<TDirectInput> InputLoop;
  // One mode per entry of ComboBoxDisplayMode.
  std::vector<TD3DDisplayMode> DisplayModes;

  void PaintWindow(TPaintCanvas& Canvas) override;

 private:
  void BuildControls();
  bool FReversalAtOpening = false;
};
