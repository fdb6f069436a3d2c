/*
 * Builds the modal window for adapter, display mode, joystick and language, and stores what the
 * user chose. Execute runs it: the constructor fills the controls from the stored settings,
 * SelectCurrentLanguage sets the language row, and after the modal loop either StoreSettings or
 * RestoreReversal is called. The choices wait in the controls until OK, except the axis reversal,
 * which goes to the input object at each click and is therefore put back on cancel. The handlers
 * share SelectDevice and SelectJoystick with the constructor, so a user's choice and a loaded one
 * take the same path.
 */
#include "simulator/launcher/frm_configure.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "engine3d/input/direct_input.h"
#include "foundation/startup.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/page_control_ex.h"
#include "foundation/vcl/startup_dialogs.h"
#include "platform/vcl/check_box.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/std_controls.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/frm_ohx1_launch.h"
#include "simulator/launcher/launcher_dialog_parts.h"
#include "simulator/launcher/launcher_pictures.h"

KV_IMPLEMENT_CLASS(TFormConfigure, TExtForm)

namespace {

constexpr int WindowWidth = 450, WindowHeight = 400;

// Left and Top count from Parent, here a tab sheet, while the form is the owner.
TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top) {
  auto* l = new TLabel(Owner);
  l->SetName(Name);
  l->SetParent(Parent);
  l->SetLeft(Left);
  l->SetTop(Top);
  return l;
}

TComboBox* MakeCombo(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width) {
  auto* c = new TComboBox(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetDropDownList(true);
  c->SetBounds(Left, Top, Width, 22);
  return c;
}

// The hourglass while the constructor lists devices and joysticks.
class TBusyCursor {
 public:
  // Qt stacks override cursors, so each one set needs exactly one restore. Tying the pair to a
  // scope keeps it whole even if the constructor throws.
  TBusyCursor() {
    if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (qApp) QApplication::restoreOverrideCursor();
  }
};

}  // namespace

// The order of the steps matters: BuildControls makes the controls that the later steps fill, and
// InputLoop has to exist before the joysticks are listed and SelectJoystick asks it for the
// reversal.
TFormConfigure::TFormConfigure(TComponent* AOwner, TD3DDeviceList* ADeviceList, TJoystickProvider* Joysticks)
    : TExtForm(AOwner), DeviceList(ADeviceList) {
  const TBusyCursor busy;
  BuildControls();

  // Languages: the tab shows only when there is a choice.
  int count = 0;
  // Becomes the lowest-numbered language on offer, or English if none is. It is what
  // SelectedLanguage falls back to when no row is selected.
  DefaultLanguage = lngNone;
  for (TLanguage l = 1; l <= LanguageCount; ++l) {
    if (!LanguageIn(l, GetLanguages())) continue;
    ++count;
    if (DefaultLanguage == lngNone) DefaultLanguage = l;
  }
  if (DefaultLanguage == lngNone) DefaultLanguage = lngEnglish;
  SelectedLanguage = DefaultLanguage;
  if (count >= 2) {
    for (TLanguage l = 1; l <= LanguageCount; ++l)
      if (LanguageIn(l, GetLanguages())) ListViewLanguage->AddItem(LanguageNativeName(l), LanguageFlag(l), l);
  } else {
    // The sheet leaves the page control but lives on as a hidden child of the form, because
    // ApplyTexts still sets its caption and SelectCurrentLanguage still reads the list on it.
    TabSheetLanguage->SetPageControl(nullptr);
    TabSheetLanguage->SetParent(this);
    TabSheetLanguage->SetVisible(false);
  }

  // The input object, with the stored joystick choice and reversal.
  InputLoop = std::make_unique<TDirectInput>(nullptr);
  if (Joysticks) InputLoop->SetJoystickProvider(Joysticks);
  InputLoop->SetUseRegistry(true);
  // Read once registry use is on and before a control can change it, as this is the value
  // RestoreReversal writes back.
  FReversalAtOpening = InputLoop->ReverseXAxis();

  // Devices, then the stored choice.
  for (int i = 0; DeviceList && i < DeviceList->GetCount(); ++i)
    ComboBoxDevice->Items().Add(DeviceList->GetDevice(i)->Description);
  if (DeviceList && DeviceList->GetCount() > 0) {
    TD3DDevice* device = nullptr;
    bool windowed = true;
    TD3DDisplayMode mode;
    LoadDeviceSettings(*DeviceList, true, device, windowed, mode);
    // Must come before SelectDisplayMode, which can only find a mode in the list that SelectDevice
    // fills.
    SelectDevice(device);
    SelectDisplayMode(mode);
    // The stored mode is one the device has (its nearest); should the list
    // still lack it, the device's default is shown rather than nothing.
    if (ComboBoxDisplayMode->ItemIndex() < 0 && device) SelectDisplayMode(device->GetDefaultDisplayMode());
    CheckBoxWindowed->SetChecked(windowed);
  }

  // Joysticks.
  ComboBoxJoystick->Items().Add(LangText(StrClient::ConfigNoJoystick));
  const int joysticks = InputLoop->GetDeviceCount();
  // Row 0 is "No joystick", so device i stands in row i + 1. If no listed device is the input
  // object's joystick, 0 remains.
  int current = 0;
  for (int i = 0; i < joysticks; ++i) {
    TDIDeviceDesc* d = InputLoop->GetDevice(i);
    ComboBoxJoystick->Items().Add(d->Name);
    if (d == InputLoop->Joystick()) current = i + 1;
  }
  SelectJoystick(current);

  ApplyTexts();
}

// Defined here, where direct_input.h is included, since destroying InputLoop needs the complete
// TDirectInput.
TFormConfigure::~TFormConfigure() = default;

void TFormConfigure::BuildControls() {
  SetName("FormConfigure");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), WindowWidth, WindowHeight);
  SetEraseBackground(false);
  LoadLauncherPicture(Background, "configure.png");

  PageControl = new TPageControlEx(this);
  PageControl->SetName("PageControl");
  PageControl->SetParent(this);
  PageControl->SetBounds(14, 44, 422, 300);
  PageControl->SetBackground(&Background);

  const auto sheet = [this](const char* Name) {
    auto* s = new TTabSheet(this);
    s->SetName(Name);
    s->SetPageControl(PageControl);
    return s;
  };
  // The tabs in their order: Control, Display, Language.
  TabSheetControls = sheet("TabSheetControls");
  TabSheetDisplay = sheet("TabSheetDisplay");
  TabSheetLanguage = sheet("TabSheetLanguage");

  LabelDevice = MakeLabel(this, TabSheetDisplay, "LabelDevice", 16, 20);
  ComboBoxDevice = MakeCombo(this, TabSheetDisplay, "ComboBoxDevice", 16, 40, 380);
  // The handler is attached before the constructor fills the list, so it also runs for selections
  // made by code; SelectDevice allows for that.
  ComboBoxDevice->OnChange = MakeDelegate<&TFormConfigure::ComboBoxDeviceChange>(this);
  LabelDisplayMode = MakeLabel(this, TabSheetDisplay, "LabelDisplayMode", 16, 80);
  ComboBoxDisplayMode = MakeCombo(this, TabSheetDisplay, "ComboBoxDisplayMode", 16, 100, 200);
  CheckBoxWindowed = new TCheckBox(this);
  CheckBoxWindowed->SetName("CheckBoxWindowed");
  CheckBoxWindowed->SetParent(TabSheetDisplay);
  CheckBoxWindowed->SetBounds(16, 140, 200, 20);

  LabelJoyStick = MakeLabel(this, TabSheetControls, "LabelJoyStick", 16, 20);
  ComboBoxJoystick = MakeCombo(this, TabSheetControls, "ComboBoxJoystick", 16, 40, 380);
  ComboBoxJoystick->OnChange = MakeDelegate<&TFormConfigure::ComboBoxJoystickChange>(this);
  CheckBoxReverseXAxis = new TCheckBox(this);
  CheckBoxReverseXAxis->SetName("CheckBoxReverseXAxis");
  CheckBoxReverseXAxis->SetParent(TabSheetControls);
  CheckBoxReverseXAxis->SetBounds(16, 80, 200, 20);
  CheckBoxReverseXAxis->OnClick = MakeDelegate<&TFormConfigure::CheckBoxReverseXAxisClick>(this);

  ListViewLanguage = new TImageListView(this);
  ListViewLanguage->SetName("ListViewLanguage");
  ListViewLanguage->SetParent(TabSheetLanguage);
  ListViewLanguage->SetBounds(16, 16, 380, 230);
  ListViewLanguage->OnSelectItem = MakeDelegate<&TFormConfigure::ListViewLanguageChange>(this);

  // The modal result given to each button is what ShowModal returns, and Execute stores only on
  // mrOk.
  ButtonOk = MakeLauncherButton(this, "ButtonOk", 240, 360, mrOk);
  ButtonCancel = MakeLauncherButton(this, "ButtonCancel", 340, 360, mrCancel);
  PageControl->SetActivePage(TabSheetDisplay);
  SetActiveControl(ComboBoxDevice);

  // No pointer is kept: the form's widget is the filter's QObject parent and deletes it.
  new TBackgroundDrag(this, [this](TPoint p) { return NCHitTest(p); });
  CancelOnEscape(this);
}

void TFormConfigure::ApplyTexts() {
  SetCaption(" " + LangText(StrClient::LauncherConfiguration));
  ButtonOk->SetCaption(StripAccelChars(LangText(KvStrings::ButtonOK)));
  ButtonCancel->SetCaption(StripAccelChars(LangText(KvStrings::ButtonCancel)));
  CheckBoxReverseXAxis->SetCaption(LangText(StrClient::ConfigReverseXAxis));
  CheckBoxWindowed->SetCaption(LangText(StrClient::ConfigWindowed));
  if (ComboBoxJoystick->Items().Count() > 0) {
    // The selection is read before row 0 gets its new text and set again after it, so a change of
    // language cannot move it.
    const int index = ComboBoxJoystick->ItemIndex();
    ComboBoxJoystick->Items().Put(0, LangText(StrClient::ConfigNoJoystick));
    ComboBoxJoystick->SetItemIndex(index);
  }
  LabelDevice->SetCaption(LangText(StrClient::ConfigGraphicsAdapter) + ":");
  LabelDisplayMode->SetCaption(LangText(StrClient::ConfigDisplayMode) + ":");
  LabelJoyStick->SetCaption(LangText(StrClient::ConfigJoystick) + ":");
  TabSheetControls->SetCaption(LangText(StrClient::ConfigControl));
  TabSheetDisplay->SetCaption(LangText(StrClient::ConfigDisplay));
  TabSheetLanguage->SetCaption(LangText(StrClient::ConfigLanguage));
}

// ---- display

TD3DDevice* TFormConfigure::SelectedDevice() const {
  // The result is null without a list or a valid row, and StoreSettings passes it on as it is.
  const int index = ComboBoxDevice->ItemIndex();
  if (!DeviceList || index < 0 || index >= DeviceList->GetCount()) return nullptr;
  return DeviceList->GetDevice(index);
}

void TFormConfigure::SelectDevice(TD3DDevice* Device) {
  // Both values are taken before the list is cleared. SelectedDisplayMode gives a default size
  // even with no row selected, so hadMode is needed to tell a real choice from that stand-by
  // answer.
  const bool hadMode = ComboBoxDisplayMode->ItemIndex() >= 0;
  const TD3DDisplayMode previous = SelectedDisplayMode();
  int index = -1;
  for (int i = 0; DeviceList && i < DeviceList->GetCount(); ++i)
    if (DeviceList->GetDevice(i) == Device) index = i;
  // Setting the index fires ComboBoxDeviceChange, which calls this method again. The comparison
  // ends that there, as the index then matches; without it the calls would go on. The outer call
  // fills the list once more with its own saved mode.
  if (ComboBoxDevice->ItemIndex() != index) ComboBoxDevice->SetItemIndex(index);

  // The rows and DisplayModes are cleared and filled together, as row i must always mean
  // DisplayModes[i]. A null device leaves both empty.
  ComboBoxDisplayMode->Items().Clear();
  DisplayModes.clear();
  if (!Device) return;
  for (int i = 0; i < Device->ModeCount(); ++i) {
    DisplayModes.push_back(Device->GetDisplayMode(i));
    ComboBoxDisplayMode->Items().Add(DisplayModeToText(DisplayModes.back()));
  }
  // The earlier mode is kept if the new device has it, else the device's default counts.
  // 640x480x32 survives a change to a device that has it; 1024x768x32 on a device without it turns
  // into the default, such as 800x600x32.
  TD3DDisplayMode wanted = Device->GetDefaultDisplayMode();
  if (hadMode)
    for (const TD3DDisplayMode& m : DisplayModes)
      if (m == previous) wanted = previous;
  SelectDisplayMode(wanted);
}

void TFormConfigure::SelectDisplayMode(const TD3DDisplayMode& Mode) {
  // A row that already shows an equal mode stays selected, which matters when the list holds equal
  // modes: the search below runs from the end and would jump to the last of them. With no match
  // the selection is cleared (-1).
  const int current = ComboBoxDisplayMode->ItemIndex();
  if (current >= 0 && current < static_cast<int>(DisplayModes.size()) && DisplayModes[size_t(current)] == Mode)
    return;
  int found = -1;
  for (int i = static_cast<int>(DisplayModes.size()); i-- > 0 && found < 0;)
    if (DisplayModes[size_t(i)] == Mode) found = i;
  ComboBoxDisplayMode->SetItemIndex(found);
}

TD3DDisplayMode TFormConfigure::SelectedDisplayMode() const {
  const int index = ComboBoxDisplayMode->ItemIndex();
  if (index >= 0 && index < static_cast<int>(DisplayModes.size())) return DisplayModes[size_t(index)];
  // A negative default is raised to 0 before the cast, as -1 would otherwise become a width of
  // 4294967295. The format is the 32-bit one whatever the device offers.
  const int32_t w = DeviceList ? DeviceList->DefaultWidth() : 800;
  const int32_t h = DeviceList ? DeviceList->DefaultHeight() : 600;
  return {static_cast<uint32_t>(std::max(0, w)), static_cast<uint32_t>(std::max(0, h)), D3DFMT_X8R8G8B8};
}

void TFormConfigure::ComboBoxDeviceChange(TObject*) {
  const int index = ComboBoxDevice->ItemIndex();
  if (DeviceList && index >= 0 && index < DeviceList->GetCount()) SelectDevice(DeviceList->GetDevice(index));
}

// ---- joystick

void TFormConfigure::SelectJoystick(int Index) {
  // An index outside the list, such as the -1 of an empty selection, counts as row 0, "No
  // joystick".
  const int count = ComboBoxJoystick->Items().Count();
  if (Index < 0 || Index >= count) Index = 0;
  if (ComboBoxJoystick->ItemIndex() != Index) ComboBoxJoystick->SetItemIndex(Index);
  CheckBoxReverseXAxis->SetEnabled(Index > 0);
  // The box shows the input object's value. If setting it fires the click handler, that only
  // writes the same value back. Without a joystick the box is disabled and its tick left alone.
  if (Index > 0) CheckBoxReverseXAxis->SetChecked(InputLoop->ReverseXAxis());
}

void TFormConfigure::ComboBoxJoystickChange(TObject*) { SelectJoystick(ComboBoxJoystick->ItemIndex()); }

void TFormConfigure::CheckBoxReverseXAxisClick(TObject*) {
  // The handler is attached in BuildControls, before InputLoop is made, hence the check.
  if (InputLoop) InputLoop->SetReverseXAxis(CheckBoxReverseXAxis->Checked());
}

void TFormConfigure::RestoreReversal() {
  if (InputLoop) InputLoop->SetReverseXAxis(FReversalAtOpening);
}

// ---- language

void TFormConfigure::ListViewLanguageChange(TObject*) {
  const int index = ListViewLanguage->ItemIndex();
  SelectedLanguage = index >= 0 ? static_cast<TLanguage>(ListViewLanguage->ItemData(index)) : DefaultLanguage;
}

void TFormConfigure::SelectCurrentLanguage() {
  // Stays -1 if the current language is not offered; the handler then falls back to
  // DefaultLanguage.
  int row = -1;
  for (int i = 0; i < ListViewLanguage->Count(); ++i)
    if (ListViewLanguage->ItemData(i) == GetLanguage()) row = i;
  ListViewLanguage->SetItemIndex(row);
  // Called directly, so that SelectedLanguage agrees with the row whether or not the list reported
  // the change.
  ListViewLanguageChange(nullptr);
  // A single language: the language stays what it is.
  if (ListViewLanguage->Count() == 0) SelectedLanguage = GetLanguage();
}

// ---- storing

void TFormConfigure::StoreSettings() {
  SaveDeviceSettings(SelectedDevice(), SelectedDisplayMode(), CheckBoxWindowed->Checked());
  const int joystick = ComboBoxJoystick->ItemIndex();
  // Undoes the shift by one row: row 2 is device 1, and row 0 means no joystick.
  InputLoop->SetJoystick(joystick > 0 ? InputLoop->GetDevice(joystick - 1) : nullptr);
  // The language is set first because SaveLanguageSetting takes no argument and so has only the
  // current language to save.
  SetLanguage(SelectedLanguage);
  SaveLanguageSetting();
}

bool TFormConfigure::Execute(TD3DDeviceList* DeviceList, TJoystickProvider* Joysticks) {
  TFormConfigure form(nullptr, DeviceList, Joysticks);
  // The constructor leaves SelectedLanguage at the first language on offer, so without this call
  // OK could change the language though the user never touched it.
  form.SelectCurrentLanguage();
  const bool ok = form.ShowModal() == mrOk;
  if (ok)
    form.StoreSettings();
  else
    form.RestoreReversal();
  return ok;
}

// ---- window

int TFormConfigure::NCHitTest(TPoint ScreenPoint) {
  const TPoint p = ScreenToClient(ScreenPoint);
  // Any visible control blocks the drag, labels and disabled ones included. The page control
  // covers x 14 to 435 and y 44 to 343, so the window is moved by the strip above it, the margins
  // and the space around the buttons.
  return ControlAtFormPoint(this, p) ? HTCLIENT : HTCAPTION;
}

void TFormConfigure::PaintWindow(TPaintCanvas& Canvas) {
  if (HasBackground) {
    TExtForm::PaintWindow(Canvas);
  } else {
    Canvas.Brush.Color = 0x603010;
    Canvas.FillRect({0, 0, Width(), Height()});
  }
  TFont font = Canvas.Font;
  font.SetColor(clWhite);
  font.SetSize(11);
  font.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  Canvas.Font = font;
  // Set after FillRect, which needs the solid brush; with a clear brush the text is drawn without
  // a box behind it. The window has no border and so no title bar, which is why the caption is
  // painted here.
  Canvas.Brush.Style = TBrushStyle::bsClear;
  Canvas.TextOut(14, 12, Caption());
}
