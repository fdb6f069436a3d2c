#include "simulator/launcher/frm_ohx1_launch.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_enum.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/registry_settings.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/browse.h"
#include "foundation/vcl/html_help.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/message_box.h"
#include "multiplayer/udp_startup.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/std_controls.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/frm_configure.h"
#include "simulator/launcher/frm_updates.h"
#include "simulator/launcher/launcher_pictures.h"
#include "simulator/launcher/launcher_services.h"
#include "simulator/pus_client.h"

KV_IMPLEMENT_CLASS(TUpdateLabel, TLabelEx)
KV_IMPLEMENT_CLASS(TFormOHX1Launch, TExtForm)

void TUpdateLabel::MouseEnter() {
  TLabelEx::MouseEnter();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TUpdateLabel::MouseLeave() {
  TLabelEx::MouseLeave();
  if (OnMouseLeave) OnMouseLeave(this);
}

namespace {

constexpr int WindowWidth = 500, WindowHeight = 480;
constexpr int MainButtonLeft = 106, MainButtonWidth = 288, MainButtonHeight = 26;

constexpr TFontStyles Bold = static_cast<TFontStyles>(TFontStyle::fsBold);
constexpr TFontStyles BoldUnderlined =
    static_cast<TFontStyles>(static_cast<uint8_t>(TFontStyle::fsBold) | static_cast<uint8_t>(TFontStyle::fsUnderline));

// A window close (the window manager's close command) ends the program, as
// Exit does.
class TCloseEndsProgram : public QObject {
 public:
  explicit TCloseEndsProgram(TFormOHX1Launch* Form) : QObject(Form->Handle()), FForm(Form) {
    Form->Handle()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Close) Guarded(FForm, [this] { FForm->CloseLauncher(); });
    return false;
  }

 private:
  TFormOHX1Launch* FForm;
};

void SetFontStyle(TControl* Control, TFontStyles Style) {
  TFont font = Control->Font();
  font.SetStyle(Style);
  Control->SetFont(font);
}

}  // namespace

// ---- texts and files

std::string StripAccelChars(const std::string& Caption) {
  std::string out;
  out.reserve(Caption.size());
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] != '&') {
      out += Caption[i];
    } else if (i + 1 < Caption.size() && Caption[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string HelpFileForLanguage(const std::string& ProgramFolder, TLanguage Language) {
  const char* code = "en";
  switch (Language) {
    case lngDutch: code = "nl"; break;
    case lngGerman: code = "de"; break;
    case lngFrench: code = "fr"; break;
    case lngItalian: code = "it"; break;
    default: break;
  }
  // "Help\ohx1xx.chm" is served by the HTML page of the same name.
  const std::string file = ProgramFile(ProgramFolder, std::string("Help\\ohx1") + code + ".html");
  if (code[0] != 'e' && !FileExists(file)) return ProgramFile(ProgramFolder, "Help\\ohx1en.html");
  return file;
}

std::string ExitCodeMessage(int ExitCode) {
  switch (ExitCode) {
    case 0:
    case 1: return {};
    case 2: return LangText(StrClient::ClientNotResponding);
    case 3: return LangText(StrClient::SessionTerminatedByServer);
    case 4: return LangText(StrClient::ServerNotResponding);
    case 5: return LangText(StrClient::RemovedByServer);
    default: return LangText(StrClient::UnknownErrorOccured);
  }
}

// ---- construction

TFormOHX1Launch::TFormOHX1Launch(TComponent* AOwner) : TExtForm(AOwner) {
  // 1. The error log goes to data\, before the controls and their pictures
  // are made, so that an error while loading them is logged there.
  if (TProgInfo* info = ProgInfo()) {
    info->ErrorLogFile = ProgramFile("data\\errorlog.txt");
    ForceDirectories(ExtractFilePath(info->ErrorLogFile));
  }
  // 2. The controls.
  BuildControls();
  // 3. The title.
  if (TProgInfo* info = ProgInfo()) Application()->SetTitle(info->ProductName);
  // 4. Multiplayer needs datagram sockets.
  ButtonMainMultiplayer->SetEnabled(UDPStartup().Available);
  // 5. Texts.
  ApplyTexts();
  // 6. The overlay fonts.
  SetFontFolder(ProgramFile("resource\\fonts\\"), "Trebuchet MS10");
  // 7. The graphics devices; without one the program ends.
  if (!CreateDeviceListSafe(640, 800, 480, 600, 0, 3, 0, 0, DeviceList)) {
    DeviceList.reset();
    Application()->Terminate();
  }
  // 8 to 10. The update check, in the background.
  SetUpdateState(usSearching);
  LabelUpdate->SetVisible(true);
  ImageUpdates->SetVisible(true);
  Http = std::make_unique<TQtHttpClient>();
  UpdateClient = std::make_unique<TPUSClient>(*Http);
  UpdateClient->SetURL(UpdateServiceURL());
  UpdateClient->OnRequestVersion = MakeDelegate<&TFormOHX1Launch::UpdateVersionReceived>(this);
  UpdateClient->OnCommandError = MakeDelegate<&TFormOHX1Launch::UpdateCheckFailed>(this);
  UpdateClient->OnCommandSuccess = MakeDelegate<&TFormOHX1Launch::UpdateCheckDone>(this);
  CheckForUpdate();

  ServerProgramFile = IncludeTrailingPathDelimiter(GetProgramFolder()) + ServerProgramName;
  RegReadStringDef(rsMachineProgram, "", "WebsiteURL", "", WebsiteURL);
  // Without a web address to open the tab would do nothing.
  ButtonWebsite->SetVisible(IsWebAddress(WebsiteURL));
}

TFormOHX1Launch::~TFormOHX1Launch() {
  UpdateClient.reset();
  Http.reset();
  DeviceList.reset();
}

TImageButton* TFormOHX1Launch::MakeMainButton(const char* Name, int Top, TNotifyEvent Click) {
  auto* b = new TImageButton(this);
  b->SetName(Name);
  b->SetParent(this);
  b->SetBounds(MainButtonLeft, Top, MainButtonWidth, MainButtonHeight);
  LoadLauncherPicture(b->ImageNormal(), "button.png");
  LoadLauncherPicture(b->ImageOver(), "button_over.png");
  LoadLauncherPicture(b->ImageDown(), "button_down.png");
  LoadLauncherPicture(b->ImageDisabled(), "button_disabled.png");
  TFont font = b->Font();
  font.SetColor(clWhite);
  font.SetSize(10);
  font.SetStyle(Bold);
  b->SetFont(font);
  b->SetShadowCaption(true);
  b->SetFocusColor(0xFFE0A0);
  b->SetTabStop(true);
  b->OnClick = Click;
  return b;
}

TImageButton* TFormOHX1Launch::MakeSmallButton(const char* Name, int Left, int Top, int Width, int Height,
                                               const std::string& Picture, TNotifyEvent Click) {
  auto* b = new TImageButton(this);
  b->SetName(Name);
  b->SetParent(this);
  b->SetBounds(Left, Top, Width, Height);
  LoadLauncherPicture(b->ImageNormal(), Picture + ".png");
  LoadLauncherPicture(b->ImageOver(), Picture + "_over.png");
  LoadLauncherPicture(b->ImageDown(), Picture + "_over.png");
  b->OnClick = Click;
  return b;
}

void TFormOHX1Launch::BuildControls() {
  SetName("FormOHX1Launch");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), WindowWidth, WindowHeight);
  SetEraseBackground(false);
  LoadLauncherPicture(Background, "launcher.png");

  // In tab order.
  ButtonMainStart = MakeMainButton("ButtonMainStart", 254, MakeDelegate<&TFormOHX1Launch::ButtonMainStartClick>(this));
  ButtonMainMultiplayer = MakeMainButton("ButtonMainMultiplayer", 284,
                                         MakeDelegate<&TFormOHX1Launch::ButtonMainMultiplayerClick>(this));
  ButtonMainDemo = MakeMainButton("ButtonMainDemo", 314, MakeDelegate<&TFormOHX1Launch::ButtonMainDemoClick>(this));
  ButtonMainConfigure =
      MakeMainButton("ButtonMainConfigure", 344, MakeDelegate<&TFormOHX1Launch::ButtonMainConfigureClick>(this));
  ButtonMainHelp = MakeMainButton("ButtonMainHelp", 374, MakeDelegate<&TFormOHX1Launch::ButtonMainHelpClick>(this));
  ButtonMainExit = MakeMainButton("ButtonMainExit", 404, MakeDelegate<&TFormOHX1Launch::ButtonMainExitClick>(this));
  ButtonMultiplayerServer = MakeMainButton("ButtonMultiplayerServer", 254,
                                           MakeDelegate<&TFormOHX1Launch::ButtonMultiplayerServerClick>(this));
  ButtonMultiplayerJoin =
      MakeMainButton("ButtonMultiplayerJoin", 284, MakeDelegate<&TFormOHX1Launch::ButtonMultiplayerJoinClick>(this));
  ButtonMultiplayerBack =
      MakeMainButton("ButtonMultiplayerBack", 314, MakeDelegate<&TFormOHX1Launch::ButtonMultiplayerBackClick>(this));
  for (TImageButton* b : {ButtonMultiplayerServer, ButtonMultiplayerJoin, ButtonMultiplayerBack}) b->SetVisible(false);

  ButtonSystemMinimize = MakeSmallButton("ButtonSystemMinimize", 466, 5, 12, 12, "minimize",
                                         MakeDelegate<&TFormOHX1Launch::ButtonSystemMinimizeClick>(this));
  ButtonSystemExit = MakeSmallButton("ButtonSystemExit", 482, 5, 12, 12, "close",
                                     MakeDelegate<&TFormOHX1Launch::ButtonSystemExitClick>(this));
  ButtonWebsite = MakeSmallButton("ButtonWebsite", 1, 251, 20, 215, "website",
                                  MakeDelegate<&TFormOHX1Launch::ButtonWebsiteClick>(this));
  ButtonWebsite->SetCursor(crHandPoint);

  LabelVersion = new TLabel(this);
  LabelVersion->SetName("LabelVersion");
  LabelVersion->SetParent(this);
  LabelVersion->SetLeft(3);
  LabelVersion->SetTop(2);
  TFont versionFont = LabelVersion->Font();
  versionFont.SetColor(clWhite);
  versionFont.SetSize(7);
  LabelVersion->SetFont(versionFont);
  // The plain label draws in its palette's text colour, not the font's.
  if (QWidget* w = LabelVersion->Handle()) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(palette);
  }

  LabelUpdate = new TUpdateLabel(this);
  LabelUpdate->SetName("LabelUpdate");
  LabelUpdate->SetParent(this);
  LabelUpdate->SetBounds(40, 444, 440, 18);
  LabelUpdate->SetTransparent(true);
  LabelUpdate->SetStyle(tsShadow);
  LabelUpdate->SetShadowColor(clBlack);
  TFont updateFont = LabelUpdate->Font();
  updateFont.SetColor(0xFF8000);  // blue (BGR)
  updateFont.SetStyle(Bold);
  LabelUpdate->SetFont(updateFont);
  LabelUpdate->SetClickEvents(true);
  LabelUpdate->OnClick = MakeDelegate<&TFormOHX1Launch::LabelUpdateClick>(this);
  LabelUpdate->OnMouseEnter = MakeDelegate<&TFormOHX1Launch::LabelUpdateMouseEnter>(this);
  LabelUpdate->OnMouseLeave = MakeDelegate<&TFormOHX1Launch::LabelUpdateMouseLeave>(this);

  ImageUpdates = new TImage(this);
  ImageUpdates->SetName("ImageUpdates");
  ImageUpdates->SetParent(this);
  ImageUpdates->SetBounds(22, 442, 16, 16);
  ImageUpdates->SetPicture(LoadIconByName(LauncherPictureFile("update.png")));

  SetActiveControl(ButtonMainStart);
  new TBackgroundDrag(this, [this](TPoint p) { return NCHitTest(p); });
  new TCloseEndsProgram(this);
}

void TFormOHX1Launch::PaintWindow(TPaintCanvas& Canvas) {
  if (HasBackground) return TExtForm::PaintWindow(Canvas);
  Canvas.Brush.Color = 0x603010;
  Canvas.FillRect({0, 0, Width(), Height()});
}

// ---- texts

void TFormOHX1Launch::ApplyTexts() {
  const uint32_t version = ProgInfo() ? ProgInfo()->Version : 0;
  LabelVersion->SetCaption(LangText(StrClient::Version) + ": " + VersionToStr(version, 4));
  ButtonMainConfigure->SetCaption(LangText(StrClient::LauncherConfiguration));
  ButtonMainHelp->SetCaption(StripAccelChars(LangText(StrClient::LauncherHelp)));
  ButtonMainStart->SetCaption(LangText(StrClient::LauncherStart));
  ButtonMainMultiplayer->SetCaption(LangText(StrClient::LauncherMultiplayer));
  ButtonMainDemo->SetCaption(LangText(StrClient::LauncherDemo));
  ButtonMainExit->SetCaption(StripAccelChars(LangText(KvStrings::LabelExit)));
  ButtonMultiplayerBack->SetCaption(LangText(StrClient::LauncherBack));
  ButtonMultiplayerServer->SetCaption(LangText(StrClient::LauncherStartSession));
  ButtonMultiplayerJoin->SetCaption(LangText(StrClient::LauncherJoinSession));
  Application()->SetHelpFile(HelpFileForLanguage(ProgInfo() ? ProgInfo()->ProgramFolder : "", GetLanguage()));
  SetUpdateState(UpdateState);
}

void TFormOHX1Launch::SetUpdateState(uint8_t State) {
  UpdateState = State;
  switch (State) {
    case usCheckFailed:
      LabelUpdate->SetCaption(LangText(StrClient::UpdateClickToCheck));
      Clickable = true;
      break;
    case usNewerVersion:
      LabelUpdate->SetCaption(
          StringReplace(LangText(StrClient::UpdateClickToDownload), "%s", VersionToStr(NewestVersion, 4), rfReplaceAll));
      Clickable = true;
      break;
    case usUpToDate:
      LabelUpdate->SetCaption(LangText(StrClient::UpdateLatestVersion));
      Clickable = false;
      break;
    default:
      UpdateState = usSearching;
      LabelUpdate->SetCaption(LangText(StrClient::UpdateSearching));
      Clickable = false;
      break;
  }
}

void TFormOHX1Launch::NewestVersionReceived(uint32_t PackedVersion) {
  NewestVersion = PackedVersion;
  const uint32_t own = ProgInfo() ? ProgInfo()->Version : 0;
  SetUpdateState(own >= PackedVersion ? usUpToDate : usNewerVersion);
}

void TFormOHX1Launch::LabelUpdateMouseEnter(TObject*) {
  if (Clickable) SetFontStyle(LabelUpdate, BoldUnderlined);
}

void TFormOHX1Launch::LabelUpdateMouseLeave(TObject*) { SetFontStyle(LabelUpdate, Bold); }

void TFormOHX1Launch::LabelUpdateClick(TObject*) {
  if (!Clickable) return;
  SetVisible(false);
  try {
    std::string file;
    // A downloaded update is never run from here: nothing can vouch for
    // the file, so the user is told where it lies and runs it knowingly.
    if (TFormUpdates::Execute(file))
      MsgBoxCaption(Application()->Title(), StringReplace(LangText(StrClient::UpdateLater), "%s", file, rfReplaceAll),
                    mtInformation, TMsgDlgButtons{mbOK});
  } catch (const std::exception& e) {
    // The download folder could not be made: the window never showed.
    MsgBox(e.what(), mtError, TMsgDlgButtons{mbOK});
  }
  ShowAgain();
}

void TFormOHX1Launch::CheckForUpdate() {
  SetUpdateState(usSearching);
  ReceivedVersion = 0;
  UpdateClient->RequestVersion(ProgInfo() ? ProgInfo()->ProductGUID : TGUID{});
}

void TFormOHX1Launch::CancelUpdateCheck() {
  if (!UpdateClient || !UpdateClient->Busy()) return;
  UpdateClient->Abort();
  SetUpdateState(usCheckFailed);
}

void TFormOHX1Launch::UpdateVersionReceived(TObject*, int32_t, int32_t, TPUSVersionInfo& Info) {
  // Only the program's own record counts.
  if (ProgInfo() && Info.GUID == ProgInfo()->ProductGUID) ReceivedVersion = Info.Version;
}

void TFormOHX1Launch::UpdateCheckFailed(TObject*, const std::string&) { SetUpdateState(usCheckFailed); }

void TFormOHX1Launch::UpdateCheckDone(TObject*, TPUSCommand) { NewestVersionReceived(ReceivedVersion); }

// ---- pages and runs

void TFormOHX1Launch::ShowMainPage(bool Main) {
  for (TImageButton* b : {ButtonMainStart, ButtonMainMultiplayer, ButtonMainDemo, ButtonMainConfigure, ButtonMainHelp,
                          ButtonMainExit})
    b->SetVisible(Main);
  for (TImageButton* b : {ButtonMultiplayerServer, ButtonMultiplayerJoin, ButtonMultiplayerBack}) b->SetVisible(!Main);
  TImageButton* focus = Main ? ButtonMainStart : ButtonMultiplayerServer;
  if (Visible() && focus->CanFocus()) focus->SetFocus();
  SetActiveControl(focus);
}

void TFormOHX1Launch::ShowAgain() {
  SetVisible(true);
  ShowWindow();
}

int TFormOHX1Launch::RunSimulator(uint8_t Mode, const std::string& FileName) {
  auto& run = LauncherServices().RunSimulator;
  return run ? run(Mode, FileName, DeviceList.get()) : 0;
}

void TFormOHX1Launch::StartRun(uint8_t SituationMode, uint8_t RunMode) {
  SetVisible(false);
  try {
    std::string fileName;
    auto& choose = LauncherServices().ChooseSituation;
    if (choose && choose(SituationMode, fileName)) RunSimulator(RunMode, fileName);
  } catch (...) {
    ShowAgain();
    throw;
  }
  ShowAgain();
}

void TFormOHX1Launch::ButtonMainStartClick(TObject*) {
  CancelUpdateCheck();
  StartRun(smSituation, rmSingleUser);
}

void TFormOHX1Launch::ButtonMainDemoClick(TObject*) { StartRun(smDemonstration, rmDemonstration); }

void TFormOHX1Launch::ButtonMainMultiplayerClick(TObject*) {
  CancelUpdateCheck();
  ShowMainPage(false);
}

void TFormOHX1Launch::ButtonMultiplayerBackClick(TObject*) { ShowMainPage(true); }

void TFormOHX1Launch::ButtonMultiplayerJoinClick(TObject*) {
  SetVisible(false);
  int exitCode = 0;
  try {
    exitCode = RunSimulator(rmMultiplayer, ProgramFile("data\\situations\\multiplayer.ini"));
  } catch (...) {
    ShowAgain();
    throw;
  }
  const std::string message = ExitCodeMessage(exitCode);
  try {
    if (!message.empty()) MsgBox(message, mtInformation, TMsgDlgButtons{mbOK});
  } catch (...) {
    ShowAgain();
    throw;
  }
  ShowAgain();
}

void TFormOHX1Launch::ButtonMultiplayerServerClick(TObject*) {
  auto& start = LauncherServices().StartProgram;
  if (FileExists(ServerProgramFile) && start && start(ServerProgramFile)) return;
  MsgBox(StringReplace(LangText(StrClient::LauncherServerMissing), "''", "'", rfReplaceAll), mtError,
         TMsgDlgButtons{mbOK});
}

void TFormOHX1Launch::ButtonMainConfigureClick(TObject*) {
  CancelUpdateCheck();
  SetVisible(false);
  if (DeviceList && TFormConfigure::Execute(DeviceList.get())) ApplyTexts();
  ShowAgain();
}

void TFormOHX1Launch::ButtonMainHelpClick(TObject*) {
  if (HTMLHelper()->ShowContents()) return;
  const std::string file = THTMLHelper::HelpFile();
  MsgBox(FileExists(file) ? "The help page " + file + " could not be shown: no program to show it was found."
                          : "The help page " + file + " is missing.",
         mtError, TMsgDlgButtons{mbOK});
}

void TFormOHX1Launch::CloseLauncher() {
  SetVisible(false);
  Application()->Terminate();
}

void TFormOHX1Launch::ButtonMainExitClick(TObject*) { CloseLauncher(); }

void TFormOHX1Launch::ButtonSystemExitClick(TObject*) { CloseLauncher(); }

void TFormOHX1Launch::ButtonSystemMinimizeClick(TObject*) {
  if (QWidget* w = Handle()) w->showMinimized();
}

void TFormOHX1Launch::ButtonWebsiteClick(TObject*) {
  if (!WebsiteURL.empty()) OpenURL(WebsiteURL);
}

int TFormOHX1Launch::NCHitTest(TPoint ScreenPoint) {
  TControl* c = ControlAtFormPoint(this, ScreenToClient(ScreenPoint));
  return DynamicCast<TImageButton>(c) || DynamicCast<TLabelEx>(c) ? HTCLIENT : HTCAPTION;
}
