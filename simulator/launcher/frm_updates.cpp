/*
 * Runs one update check as a chain of client commands and closes with the downloaded file or a
 * message. The constructor makes a download folder, connects the client's events and asks for the
 * version; CommandSuccess then asks for the history, and the OK button asks for the file. The data
 * events merely store what arrives (VersionInfo, History, DownloadedFile), and CommandSuccess
 * reads it, so data has to come before its command's success. Errors and the up-to-date answer
 * leave through EndWithMessage. Downloaded decides both the result of Execute and whether the
 * destructor tries to remove the folder.
 */
#include "simulator/launcher/frm_updates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QTimer>
#include <QWidget>

#include "foundation/file_helpers.h"
#include "foundation/prog_info.h"
#include "foundation/program_files.h"
#include "foundation/texts_kv.h"
#include "foundation/text_conversions.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/message_box.h"
#include "foundation/vcl/progress_bar.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "platform/net/qt/qt_http_client.h"
#include "platform/vcl/html_view.h"
#include "platform/vcl/paint_canvas.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/launcher_pictures.h"

KV_IMPLEMENT_CLASS(TFormUpdates, TExtForm)

namespace {

constexpr int WindowWidth = 450, WindowHeight = 400;
// Where the download folders go: the user's data folder.
constexpr const char* DownloadParent = "data\\";
constexpr const char* DownloadPrefix = "OHX1Update";

// Texts of the window (Spanish, Danish and Swedish fall back to English).
const TLangText TextSearching(
    "Searching for an update\r\nPlease wait...", "Bezig met zoeken naar een update\r\nEven geduld a.u.b.",
    "Suchen nach einem Update\r\nEin Moment bitte...", "Recherche d'une mise \xC3\xA0 jour en cours\r\nVeuillez patienter ..."_cp,
    "", "Sto cercando un aggiornamento\r\nPrego attendere...", "", "");
// VersionText puts the version in place of %s, so each translation has to keep it. The French
// literal is split after \xA9 because a hex escape takes in every hex digit that follows: unsplit,
// the "c" of "charger" would become part of the escape. The same split is needed in the other
// French texts with that word.
const TLangText TextFetchingHistory(
    "Ondrevik Helm v%s is available\r\nDownloading the release history...",
    "Ondrevik Helm v%s is beschikbaar\r\nDe release history wordt opgehaald...",
    "Ondrevik Helm v%s ist vorhanden\r\nDas Release History wird heruntergeladen...",
    "Ondrevik Helm v%s est disponible\r\nT\xC3\xA9l\xC3\xA9" "charger la liste des modifications..."_cp, "",
    "E' disponibile la versione v%s di Ondrevik Helm\r\nSto scaricando l'elenco degli aggiornamenti...", "", "");
const TLangText TextReady(
    "Ondrevik Helm v%s is available\r\nClick OK to download the update.",
    "Ondrevik Helm v%s is beschikbaar\r\nKlik op Ok om de update te downloaden.",
    "Ondrevik Helm v%s ist vorhanden\r\nKlick auf OK f\xC3\xBCr Herunterladen des Updates."_cp,
    "Ondrevik Helm v%s est disponible\r\nCliquer sur OK  pour t\xC3\xA9l\xC3\xA9" "charger la mise \xC3\xA0 jour."_cp, "",
    "E' disponibile la versione v%s di Ondrevik Helm\r\nClicca su OK per scaricare l'aggiornamento.", "", "");
const TLangText TextNoHistory("No release history available.", "Geen release history beschikbaar.",
                              "Kein Release History vorhanden.", "Pas de liste des modifications disponible.", "",
                              "L'elenco degli aggiornamenti non \xC3\xA9 disponibile."_cp, "", "");
const TLangText TextDownloading("Downloading update...", "Update downloaden...", "Update herunterladen...",
                                "T\xC3\xA9l\xC3\xA9" "chargement en cours..."_cp, "",
                                "Sto scaricando l'aggiornamento...", "", "");
const TLangText TextUpToDate("Your Ondrevik Helm is up to date.", "Uw Ondrevik Helm is up to date.",
                             "Ihr Ondrevik Helm ist up-to-date.", "Votre Ondrevik Helm est mis \xC3\xA0 jour"_cp, "",
                             "Il tuo Ondrevik Helm \xC3\xA9 aggiornato."_cp, "", "");
const TLangText TextSearchAborted(
    "Searching for an update has been aborted.", "Het zoeken naar een update is afgebroken.",
    "Das Suchen nach Updates ist abgebrochen worden.", "La recherche de la mise \xC3\xA0 jour a \xC3\xA9t\xC3\xA9 interrompue."_cp,
    "", "La ricerca dell'aggiornamento \xC3\xA9 stata interrotta."_cp, "", "");
const TLangText TextDownloadAborted(
    "Downloading of the update has been aborted.", "Het downloaden van de update is afgebroken.",
    "Das Herunterladen des Updates ist abgebrochen worden.",
    "Le t\xC3\xA9l\xC3\xA9" "chargement de la mise \xC3\xA0 jour a \xC3\xA9t\xC3\xA9 interrompu."_cp, "",
    "Il download dell'aggiornamento \xC3\xA9 stato interrotto."_cp, "", "");

// An all-zero GUID when there is no program information. The requests and the filter in
// VersionReceived both use this, so they agree on the product.
TGUID ProductGUID() { return ProgInfo() ? ProgInfo()->ProductGUID : TGUID{}; }

std::string Title() { return Application()->Title(); }

// Wrapping and centring are meant for messages of two lines, which the texts separate with \r\n.
TLabelEx* MakeLabel(TForm* Form, const char* Name, int Left, int Top, int Width, int Height) {
  auto* l = new TLabelEx(Form);
  l->SetName(Name);
  l->SetParent(Form);
  l->SetTransparent(true);
  l->SetAlignment(TAlignment::taCenter);
  l->SetWordWrap(true);
  l->SetStyle(TTextStyle::tsShadow);
  l->SetShadowColor(clBlack);
  TFont font = l->Font();
  font.SetName("Tahoma");
  font.SetHeight(13);
  font.SetColor(clWhite);
  font.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  l->SetFont(font);
  l->SetBounds(Left, Top, Width, Height);
  return l;
}

// Buttons share one row at the bottom: at lefts 285 and 368 with width 77 they are 6 pixels apart
// and end 5 pixels above the window's lower edge. Stretching fits the picture to that size.
TImageButton* MakeButton(TForm* Form, const char* Name, int Left, const std::string& Caption, TNotifyEvent Click) {
  auto* b = new TImageButton(Form);
  b->SetName(Name);
  b->SetParent(Form);
  b->SetBounds(Left, 370, 77, 25);
  b->SetStretch(true);
  LoadLauncherPicture(b->ImageNormal(), "small_button.png");
  LoadLauncherPicture(b->ImageOver(), "small_button_over.png");
  LoadLauncherPicture(b->ImageDown(), "small_button_down.png");
  TFont font = b->Font();
  font.SetName("Tahoma");
  font.SetHeight(11);
  font.SetColor(clWhite);
  b->SetFont(font);
  b->SetFocusColor(0xA0A0A0);
  b->FocusLeft = b->FocusTop = b->FocusRight = b->FocusBottom = 4;
  b->SetTabStop(true);
  b->SetCaption(Caption);
  b->OnClick = Click;
  return b;
}

// A new folder Prefix, or Prefix + " (1)", " (2)", ... when that name is
// taken, inside Parent (made when missing), mode 0700, as the temporary
// folders are named (KvCreateTempDir); answered with a trailing '/'. Raises EInOutError.
std::string MakeDownloadFolder(const std::string& Parent, const std::string& Prefix) {
  std::string parent = ToNativePath(Parent);
  if (!parent.empty() && parent.back() != '/') parent += '/';
  // Composed before the parent is made so that either error can name the folder that was wanted.
  std::string name = parent + Prefix;
  if (!ForceDirectoryPath(parent)) throw EInOutError("TFormUpdates.Create: Cannot create directory (" + name + ")");
  // mkdir itself decides whether a name is free.
  for (int n = 1; ::mkdir(name.c_str(), 0700) != 0; ++n) {
    // Just a taken name is worth another try; a missing right or a full disk would fail the same
    // way for each name. With "OHX1Update" and "OHX1Update (1)" taken, the third mkdir tries
    // "OHX1Update (2)". The last name tried ends in "(100000)".
    if (errno != EEXIST || n > 100000) throw EInOutError("TFormUpdates.Create: Cannot create directory (" + name + ")");
    name = parent + Prefix + " (" + std::to_string(n) + ")";
  }
  return name + "/";
}

// The file is there as a plain file of exactly Size bytes.
bool WholeFile(const std::string& Path, int64_t Size) {
  // lstat does not follow a symbolic link, so a link is refused even when its target has the right
  // size.
  struct stat st {};
  return Size > 0 && ::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == Size;
}

}  // namespace

// The folder is made first: if that raises, no request has been sent and the destructor does not
// run. The client is built on *Http, so Http must exist before it and outlive it. Events, folder
// and URL are set before RequestVersion, as its answers depend on them.
TFormUpdates::TFormUpdates(TComponent* AOwner) : TExtForm(AOwner) {
  BuildControls();
  TempFolder = MakeDownloadFolder(ProgramFile(DownloadParent), DownloadPrefix);
  Http = std::make_unique<TQtHttpClient>();
  Client = std::make_unique<TPUSClient>(*Http);
  Client->SetURL(UpdateServiceURL());
  Client->SetDownloadFolder(TempFolder);
  Client->OnRequestVersion = MakeDelegate<&TFormUpdates::VersionReceived>(this);
  Client->OnRequestHistory = MakeDelegate<&TFormUpdates::HistoryReceived>(this);
  Client->OnRequestUpdateFile = MakeDelegate<&TFormUpdates::FileProgress>(this);
  Client->OnCommandSuccess = MakeDelegate<&TFormUpdates::CommandSuccess>(this);
  Client->OnCommandError = MakeDelegate<&TFormUpdates::CommandError>(this);
  LabelMsg->SetCaption(LangText(TextSearching));
  Stage = ugSearching;
  Client->RequestVersion(ProductGUID());
}

TFormUpdates::~TFormUpdates() {
  // No event reaches the controls once they go; an aborted download's file
  // is deleted by the client.
  Client.reset();
  // Has to follow Client.reset(): rmdir removes an empty folder only, so the partial file must be
  // gone by then. After a successful download the folder stays, since it holds the user's file.
  if (!Downloaded && !TempFolder.empty()) ::rmdir(ExcludeTrailingPathDelimiter(TempFolder).c_str());
}

// Controls of all stages are made here, and those of later stages start hidden; the event handlers
// then just switch visibility.
void TFormUpdates::BuildControls() {
  SetName("FormUpdates");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), WindowWidth, WindowHeight);
  SetEraseBackground(false);
  LoadLauncherPicture(Background, "updates.png");
  SetCaption("Check for updates");

  LabelMsg = MakeLabel(this, "LabelMsg", 16, 46, 417, 33);
  HTML = new THTMLView(this);
  HTML->SetName("HTML");
  HTML->SetParent(this);
  HTML->SetBounds(15, 80, 420, 211);
  HTML->SetVisible(false);
  LabelProgress = MakeLabel(this, "LabelProgress", 14, 158, 132, 16);
  LabelProgress->SetCaption(LangText(TextDownloading));
  LabelProgress->SetVisible(false);
  ProgressBar = new TProgressBarEx(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(15, 178, 420, 22);
  ProgressBar->SetShowCaption(true);
  ProgressBar->SetCaptionSuffix("%");
  ProgressBar->SetColor(clWhite);
  ProgressBar->SetColorStart(0x0000E0);
  ProgressBar->SetColorEnd(0x0000E0);
  {
    TFont font = ProgressBar->Font();
    font.SetName("Tahoma");
    font.SetHeight(13);
    font.SetColor(clBlack);
    font.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
    ProgressBar->SetFont(font);
  }
  ProgressBar->SetVisible(false);
  ButtonOk = MakeButton(this, "ButtonOk", 285, "Ok", MakeDelegate<&TFormUpdates::ButtonOkClick>(this));
  ButtonOk->SetVisible(false);
  ButtonCancel =
      MakeButton(this, "ButtonCancel", 368, LangText(KvStrings::ButtonCancel), MakeDelegate<&TFormUpdates::ButtonCancelClick>(this));
  // Closes the window when no command is running, a case in which ButtonCancelClick returns
  // without doing anything.
  ButtonCancel->ModalResult = mrCancel;
  new TBackgroundDrag(this, [this](TPoint p) { return NCHitTest(p); });
}

// A point over no control gives null and so HTCAPTION, as does the progress bar.
int TFormUpdates::NCHitTest(TPoint ScreenPoint) {
  TControl* c = ControlAtFormPoint(this, ScreenToClient(ScreenPoint));
  // The picture and the labels drag the window; the buttons and the
  // history take the mouse.
  return DynamicCast<TImageButton>(c) || c == HTML ? HTCLIENT : HTCAPTION;
}

// The background is not erased beforehand, so without a picture the fill must cover the full
// window.
void TFormUpdates::PaintWindow(TPaintCanvas& Canvas) {
  if (HasBackground) {
    TExtForm::PaintWindow(Canvas);
  } else {
    Canvas.Brush.Color = 0x603010;
    Canvas.FillRect({0, 0, Width(), Height()});
  }
}

// Uses the version the service offered, not the program's own, so it makes sense only after
// VersionReceived has stored one.
std::string TFormUpdates::VersionText(const TLangText& Text) const {
  return StringReplace(LangText(Text), "%s", VersionToStr(VersionInfo.Version, 4), rfReplaceAll);
}

// An entry for another product leaves VersionInfo untouched, so it can neither trigger nor hide an
// update.
void TFormUpdates::VersionReceived(TObject*, int32_t, int32_t, TPUSVersionInfo& Info) {
  if (Info.GUID == ProductGUID()) VersionInfo = Info;
}

void TFormUpdates::HistoryReceived(TObject*, const std::string& Text) { History = Text; }

// Each report overwrites name and size, so at the end they describe the last file reported, which
// is the one CommandSuccess checks.
void TFormUpdates::FileProgress(TObject*, int32_t Progress, int32_t Size, int32_t, int32_t, const TGUID&,
                                const std::string& FileName) {
  DownloadedFile = FileName;
  FAnnouncedSize = Size;
  // A size of 0 gives a maximum of 1, which keeps the bar's range from being empty.
  ProgressBar->SetMax(std::max(Size, 1));
  ProgressBar->SetPosition(Progress);
  // repaint draws at once instead of queuing a paint event, so the bar moves even while data keeps
  // the event loop busy.
  if (ProgressBar->Handle()) ProgressBar->Handle()->repaint();
}

void TFormUpdates::CommandSuccess(TObject*, TPUSCommand Command) {
  switch (Command) {
    case pcReqVersion: {
      // Without program information the own version counts as 0, so any offered version above 0 is
      // newer. An equal version is up to date, because the comparison is strict.
      const uint32_t own = ProgInfo() ? ProgInfo()->Version : 0;
      if (own < VersionInfo.Version) {
        LabelMsg->SetCaption(VersionText(TextFetchingHistory));
        Stage = ugFetchingHistory;
        Client->RequestHistory(ProductGUID());
      } else {
        EndWithMessage(LangText(TextUpToDate), mtInformation);
      }
      break;
    }
    // A missing history does not block the update: a substitute text is shown and OK appears all
    // the same. The chain pauses here until the user presses a button.
    case pcReqHistory:
      if (!History.empty())
        HTML->LoadHTML(History);
      else
        HTML->LoadPlainText(LangText(TextNoHistory));
      LabelMsg->SetCaption(VersionText(TextReady));
      HTML->SetVisible(true);
      ButtonOk->SetVisible(true);
      break;
    case pcReqUpdateFile:
      // Only a file that is there whole counts: a last file of size 0
      // would hand the user a name with nothing behind it.
      if (!WholeFile(DownloadedFile, FAnnouncedSize)) {
        // The file is deleted and its name cleared before the error is told. Downloaded stays
        // false, so Execute returns false and the destructor can remove the emptied folder.
        if (!DownloadedFile.empty()) ::unlink(DownloadedFile.c_str());
        DownloadedFile.clear();
        CommandError(this, Client->ErrorText(pusInvalidReply));
        break;
      }
      Downloaded = true;
      SetModalResult(mrOk);
      break;
    default: break;
  }
}

void TFormUpdates::CommandError(TObject*, const std::string& Error) { EndWithMessage(Error, mtError); }

// The first message wins: FEnding drops later ones and also stops ButtonCancelClick from adding
// its own. Text is captured by value because the caller's string may be gone when the timer fires.
// Handle() is the timer's context, so Qt drops the call if that widget is destroyed first.
void TFormUpdates::EndWithMessage(const std::string& Text, TMsgDlgType Type) {
  if (FEnding) return;
  FEnding = true;
  // Told from the event loop, not from inside the client's event. Hiding
  // ends the window's modal loop once the box is answered.
  QTimer::singleShot(0, Handle(), [this, Text, Type] {
    SetModalResult(mrCancel);
    Hide();
    MsgBoxCaption(Title(), Text, Type, TMsgDlgButtons{mbOK});
  });
}

// The history view covers 80 to 291 from the top and the progress bar 178 to 200, so the view must
// be hidden for the bar to show. Hiding OK keeps a second download from being started. The window
// stays open until the client reports success or an error.
void TFormUpdates::ButtonOkClick(TObject*) {
  ButtonOk->SetVisible(false);
  LabelMsg->SetVisible(false);
  HTML->SetVisible(false);
  LabelProgress->SetCaption(LangText(TextDownloading));
  LabelProgress->SetVisible(true);
  ProgressBar->SetPosition(0);
  ProgressBar->SetVisible(true);
  Stage = ugDownloading;
  Client->RequestUpdateFile(ProductGUID());
}

// With FEnding set a message is already on its way, so a second one is held back. The command is
// aborted before the box opens, so it does not run on behind it. Stage picks the text: stopping
// while the history is fetched (1) still counts as an aborted search, and just ugDownloading (2)
// gives the download text.
void TFormUpdates::ButtonCancelClick(TObject*) {
  if (!Client->Busy() || FEnding) return;
  Client->Abort();
  Hide();
  MsgBoxCaption(Title(), LangText(Stage == ugDownloading ? TextDownloadAborted : TextSearchAborted), mtWarning,
                TMsgDlgButtons{mbOK});
}

// Goes by Downloaded rather than the modal result, and leaves FileName alone when nothing arrived.
// An EInOutError from the constructor passes through to the caller.
bool TFormUpdates::Execute(std::string& FileName) {
  TFormUpdates form(nullptr);
  form.ShowModal();
  if (form.Downloaded) FileName = form.DownloadedFile;
  return form.Downloaded;
}
