/*
 * Builds the language dialog and the error window and plugs them into the start-up services as
 * callable hooks. A selection in the language list runs through OnSelectItem to SelectionChanged,
 * which settles the language, the button captions and whether OK is enabled; ShowLanguageDialog
 * reads the result once the modal run ends. The error window is a single shared instance, created
 * when the exception handler is installed and refilled for each error. Its report button works
 * from the fields that Fill saved. Services that open a window or query the screen initialize the
 * application first.
 */
#include "foundation/vcl/startup_dialogs.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QListWidget>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>

#include "foundation/crash_trace.h"
#include "foundation/error_report_mail.h"
#include "foundation/mapi_mail.h"
#include "foundation/startup_services.h"
#include "foundation/system_info.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/message_box.h"
#include "platform/core/text.h"
#include "platform/vcl/keyboard_locks.h"

KV_IMPLEMENT_CLASS(TImageListView, TControl)
KV_IMPLEMENT_CLASS(TReportMemo, TControl)
KV_IMPLEMENT_CLASS(TFormLanguage, TForm)
KV_IMPLEMENT_CLASS(TFormRTLIError, TForm)

// ---- controls ----------------------------------------------------------------

TImageListView::TImageListView(TComponent* AOwner) : TControl(AOwner, new QListWidget()) {
  QListWidget* list = List();
  list->setIconSize(QSize(32, 32));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // The selection, not the current row: a click on the row that is already
  // current changes only the selection, and the current row changes before
  // the selection does.
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
    Guarded(this, [this] {
      if (OnSelectItem) OnSelectItem(this);
    });
  });
}

QListWidget* TImageListView::List() const { return static_cast<QListWidget*>(Handle()); }

void TImageListView::AddItem(const std::string& Text, const TIcon& Image, int Data) {
  auto* item = new QListWidgetItem(Image.Handle(), ToQString(Text));
  // The number travels with the item, so callers can identify it without relying on its row.
  item->setData(Qt::UserRole, Data);
  List()->addItem(item);
}

int TImageListView::Count() const { return List() ? List()->count() : 0; }

int TImageListView::ItemData(int Index) const {
  // QListWidget answers null for a row outside the list, which becomes 0 here. A caller can't tell
  // that from an item whose number is 0.
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

std::string TImageListView::ItemText(int Index) const {
  QListWidgetItem* item = List() ? List()->item(Index) : nullptr;
  return item ? Utf8ToCp1252(item->text().toStdString()) : std::string();
}

// Reads the selection for the reason given at the signal connection: a row can be current with
// nothing selected, and then the answer is -1.
int TImageListView::ItemIndex() const {
  if (!List()) return -1;
  QList<QListWidgetItem*> selected = List()->selectedItems();
  return selected.isEmpty() ? -1 : List()->row(selected.first());
}

void TImageListView::SetItemIndex(int Index) {
  if (!List()) return;
  if (Index < 0 || Index >= List()->count()) {
    List()->clearSelection();
    List()->setCurrentRow(-1);
    // Clearing an empty selection makes Qt signal nothing, so the event is raised by hand. When a
    // row was selected, Qt's signal has already raised it, so a handler must bear being called
    // again for the same state. This call is not inside Guarded: exceptions pass to the caller.
    if (OnSelectItem) OnSelectItem(this);
    return;
  }
  List()->setCurrentRow(Index);
  // Selects the row even if it was already current, since ItemIndex depends on the selection.
  List()->item(Index)->setSelected(true);
}

TReportMemo::TReportMemo(TComponent* AOwner) : TControl(AOwner, new QPlainTextEdit()) {
  QPlainTextEdit* edit = Edit();
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TFont font;
  // "Courier New" where it is installed; the system's fixed font otherwise.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The families are tried in order, while the size stays that of the system's fixed font.
  fixed.setFamilies({QStringLiteral("Courier New"), fixed.family()});
  font.SetHandle(fixed);
  SetFont(font);
}

QPlainTextEdit* TReportMemo::Edit() const { return static_cast<QPlainTextEdit*>(Handle()); }

void TReportMemo::SetText(const std::string& Text) {
  // Line ends become single line feeds and stay so: "A\r\nB" is read back by Text as "A\nB".
  if (Edit()) Edit()->setPlainText(ToQString(StringReplace(Text, "\r\n", "\n", rfReplaceAll)));
}

std::string TReportMemo::Text() const {
  return Edit() ? Utf8ToCp1252(Edit()->toPlainText().toStdString()) : std::string();
}

// ---- flags -------------------------------------------------------------------

TIcon LanguageFlag(TLanguage Language) {
  // The flag fills 32 x 24 pixels of the square, from row 4 to row 27; the four rows above and
  // below stay white.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  // Each band runs from one rounded edge to the next, so rounding leaves neither gaps nor
  // overlaps. Three upright bands have edges at 0, 10, 21 and 32, hence widths of 10, 11 and 11;
  // three level ones are 8 high each, starting at 4, 12 and 20.
  auto bands = [&p](std::initializer_list<QColor> colours, bool vertical) {
    int n = static_cast<int>(colours.size()), i = 0;
    for (const QColor& c : colours) {
      QRect r = vertical ? QRect(i * 32 / n, 4, (i + 1) * 32 / n - i * 32 / n, 24)
                         : QRect(0, 4 + i * 24 / n, 32, (i + 1) * 24 / n - i * 24 / n);
      p.fillRect(r, c);
      ++i;
    }
  };
  // The field must be painted first, as the bars go over it. The level bar covers rows 14 to 17,
  // the middle of the flag; an x of 10 puts the upright bar left of the centre, which would be 14.
  auto cross = [&p](QColor field, QColor bar, int x) {
    p.fillRect(QRect(0, 4, 32, 24), field);
    p.fillRect(QRect(x, 4, 4, 24), bar);
    p.fillRect(QRect(0, 14, 32, 4), bar);
  };
  switch (Language) {
    case lngEnglish:
      p.fillRect(QRect(0, 4, 32, 24), QColor(0, 36, 125));
      // White bars 6 pixels wide come first and red ones of 4 go on top, leaving one white pixel
      // on either side: white covers 13 to 18, red 14 to 17.
      p.fillRect(QRect(13, 4, 6, 24), Qt::white);
      p.fillRect(QRect(0, 13, 32, 6), Qt::white);
      p.fillRect(QRect(14, 4, 4, 24), QColor(207, 20, 43));
      p.fillRect(QRect(0, 14, 32, 4), QColor(207, 20, 43));
      break;
    case lngDutch: bands({QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)}, false); break;
    case lngGerman: bands({Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false); break;
    case lngFrench: bands({QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true); break;
    // Naming the middle colour twice makes four bands of 6 pixels, so the centre is 12 high,
    // double each outer band.
    case lngSpanish: bands({QColor(170, 21, 27), QColor(241, 191, 0), QColor(241, 191, 0), QColor(170, 21, 27)}, false); break;
    case lngItalian: bands({QColor(0, 146, 70), Qt::white, QColor(206, 43, 55)}, true); break;
    case lngDanish: cross(QColor(200, 16, 46), Qt::white, 10); break;
    case lngSwedish: cross(QColor(0, 106, 167), QColor(254, 204, 0), 10); break;
    // A language without a drawing gets the plain white square.
    default: break;
  }
  // The painter has to let go of the pixmap before the icon is made from it.
  p.end();
  return TIcon(QIcon(pixmap));
}

// ---- language dialog ---------------------------------------------------------

TFormLanguage::TFormLanguage(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(402);
  SetClientHeight(280);
  if (TProgInfo* info = ProgInfo()) SetCaption(info->ProductName);
  ListView = new TImageListView(this);
  ListView->SetParent(this);
  ListView->SetBounds(6, 8, 389, 219);
  ListView->OnSelectItem = MakeDelegate<&TFormLanguage::SelectionChanged>(this);
  ButtonOK = new TButton(this);
  ButtonOK->SetParent(this);
  ButtonOK->SetBounds(238, 243, 75, 25);
  ButtonOK->SetModalResult(mrOk);
  ButtonOK->SetDefault(true);
  ButtonCancel = new TButton(this);
  ButtonCancel->SetParent(this);
  ButtonCancel->SetBounds(320, 243, 75, 25);
  ButtonCancel->SetModalResult(mrCancel);
  ButtonCancel->SetCancel(true);
  // Gives the buttons their first captions, in English, and disables OK because nothing is
  // selected. It has to follow the creation of both buttons, which SelectionChanged uses.
  SelectionChanged(this);
}

void TFormLanguage::SetLanguages(TLanguages Languages) {
  // Language numbers start at 1, as 0 means none. Items are appended to those already there, so a
  // second call would list languages twice.
  for (TLanguage l = 1; l <= LanguageCount; ++l)
    if (LanguageIn(l, Languages)) ListView->AddItem(LanguageNativeName(l), LanguageFlag(l), l);
  SelectionChanged(this);
}

void TFormLanguage::SelectLanguage(TLanguage Language) {
  int found = -1;
  // Searches from the end and stops at the first match. Without one, found stays -1, which
  // SetItemIndex takes as selecting nothing.
  for (int i = ListView->Count() - 1; i >= 0 && found < 0; --i)
    if (ListView->ItemData(i) == Language) found = i;
  ListView->SetItemIndex(found);
  // Selecting a row that is already selected raises no event, so the state is brought up to date
  // here in any case.
  SelectionChanged(this);
}

void TFormLanguage::SelectionChanged(TObject*) {
  int index = ListView ? ListView->ItemIndex() : -1;
  FLanguage = index >= 0 ? static_cast<TLanguage>(ListView->ItemData(index)) : lngNone;
  // Only the captions fall back to English. FLanguage itself stays lngNone, which keeps OK
  // disabled: German selected turns Cancel into "Abbrechen", no selection turns it back.
  const TLanguage shown = FLanguage ? FLanguage : lngEnglish;
  ButtonOK->SetCaption(LangTextIn(KvStrings::ButtonOK, shown));
  ButtonCancel->SetCaption(LangTextIn(KvStrings::ButtonCancel, shown));
  ButtonOK->SetEnabled(FLanguage != lngNone);
}

// Language is both input and output: it preselects an item, and it is left untouched unless the
// dialog ends with OK and a selected language.
bool ShowLanguageDialog(TLanguages Languages, TLanguage& Language) {
  TFormLanguage form(nullptr);
  form.SetLanguages(Languages);
  form.SelectLanguage(Language);
  if (form.ShowModal() != mrOk || form.Language() == lngNone) return false;
  Language = form.Language();
  return true;
}

// ---- error window ------------------------------------------------------------

namespace {
TLabel* NewLabel(TForm* form, int left, int top, int width) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(left, top, width, 17);
  return label;
}
}  // namespace

TFormRTLIError::TFormRTLIError(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(600);
  SetClientHeight(366);
  ImageError = new TImage(this);
  ImageError->SetParent(this);
  ImageError->SetBounds(12, 12, 32, 32);
  ImageError->SetPicture(LoadStandardIcon(TStandardIcon::siHand));
  LabelException = NewLabel(this, 60, 12, 80);
  LabelIn = NewLabel(this, 60, 34, 80);
  LabelProgram = NewLabel(this, 60, 56, 80);
  LabelMessage = NewLabel(this, 60, 78, 80);
  ValueException = NewLabel(this, 144, 12, 444);
  ValueIn = NewLabel(this, 144, 34, 444);
  ValueProgram = NewLabel(this, 144, 56, 444);
  ValueMessage = NewLabel(this, 144, 78, 444);
  ValueMessage->SetWordWrap(true);
  // Room for wrapped lines: from 78 the label reaches down to 126, just above the memo at 131.
  ValueMessage->SetHeight(48);
  Memo = new TReportMemo(this);
  Memo->SetParent(this);
  Memo->SetBounds(0, 131, 600, 200);
  ButtonClose = new TButton(this);
  ButtonClose->SetParent(this);
  // This is the place for Close when it stands alone. It overlaps the report button, which spans
  // 200 to 300, until Fill hides that button or moves Close.
  ButtonClose->SetBounds(250, 337, 75, 25);
  ButtonClose->SetModalResult(mrOk);
  ButtonClose->SetDefault(true);
  ButtonClose->SetCancel(true);
  ButtonReport = new TButton(this);
  ButtonReport->SetParent(this);
  ButtonReport->SetBounds(200, 337, 100, 25);
  ButtonReport->OnClick = MakeDelegate<&TFormRTLIError::ButtonReportClick>(this);
}

void TFormRTLIError::Fill(const TErrorWindowData& Data) {
  // These four are copied because ButtonReportClick needs them after Fill has returned, when Data
  // may be gone.
  ErrorLogFile = Data.ErrorLogFile;
  ReportAddress = Data.ReportAddress;
  ExceptionClass = Data.ExceptionClass;
  Title = Data.Title;
  // The texts are looked up at each filling, not in the constructor, since the window is reused
  // and the language may have changed in between.
  SetCaption(LangText(KvStrings::CaptionError));
  LabelException->SetCaption(LangText(ErrorWindowTexts::Exception) + ":");
  LabelIn->SetCaption(LangText(ErrorWindowTexts::In) + ":");
  LabelProgram->SetCaption(LangText(ErrorWindowTexts::Program) + ":");
  LabelMessage->SetCaption(LangText(ErrorWindowTexts::Message) + ":");
  ValueException->SetCaption(Data.ExceptionClass);
  ValueIn->SetCaption(Data.FileName);
  ValueProgram->SetCaption(Data.Title);
  ValueMessage->SetCaption(Data.Message);
  Memo->SetText(Data.ReportText);
  ButtonClose->SetCaption(LangText(KvStrings::ButtonClose));
  ButtonReport->SetCaption(LangText(ErrorWindowTexts::ReportError));
  const bool canReport = !ReportAddress.empty();
  ButtonReport->SetVisible(canReport);
  // Beside the report button, which ends at 300, Close starts at 310.
  ButtonClose->SetLeft(canReport ? 310 : 250);
}

void TFormRTLIError::ShowError(const TErrorWindowData& Data) {
  Fill(Data);
  ShowModal();
}

void TFormRTLIError::ButtonReportClick(TObject*) {
  // The ampersand marks the shortcut letter on a button and would be out of place in a title:
  // "&Fehler melden" becomes "Fehler melden".
  std::string caption = StringReplace(LangText(ErrorWindowTexts::ReportError), "&", "", rfReplaceAll);
  if (MsgBoxCaption(caption, LangText(ErrorWindowTexts::ReportRequest), mtConfirmation, mbYesNo) == mrYes) {
    TMAPIMail mail;
    TErrorWindowData data;
    data.Title = Title;
    data.ExceptionClass = ExceptionClass;
    data.ErrorLogFile = ErrorLogFile;
    data.ReportAddress = ReportAddress;
    // The report text is taken from the memo, so it carries line feeds only; data holds just the
    // four fields saved by Fill.
    PrepareErrorReportMail(mail, data, Memo->Text());
    std::string text = ErrorReportMailResultText(mail.Send());
    // An empty result text means there is nothing to tell the user.
    if (!text.empty()) MsgBox(text, mtCustom, TMsgDlgButtons{mbOK});
  }
  // Runs after No as well as Yes, so the window closes either way.
  SetModalResult(mrOk);
}

TFormRTLIError* ErrorWindow() {
  // The application owns the window, so callers must not delete it; later calls get the same
  // pointer.
  static TFormRTLIError* window = new TFormRTLIError(Application());
  return window;
}

// ---- services ----------------------------------------------------------------

namespace {

// Has room for one handler, so an installation must be removed before the next one is made.
TExceptionEvent gPreviousExceptionHandler;

bool OpenGLContextCanBeMade() {
  Application()->EnsureInitialized();
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  // Creating a context is not proof enough: it must also become current on a surface. The surface
  // is off screen, so no window flashes up, and it takes the context's format so that the two
  // match.
  bool ok = surface.isValid() && context.makeCurrent(&surface);
  // Released here because the surface, declared last, is destroyed before the context.
  if (ok) context.doneCurrent();
  return ok;
}

void RaiseFormOfClass(const std::string& className) {
  for (int i = 0; i < Screen()->FormCount(); ++i) {
    TForm* form = Screen()->Forms(i);
    // A form without a widget can't be raised, so the search goes on; the first usable match ends
    // it.
    if (!SameText(form->ClassName(), className) || !form->Handle()) continue;
    QWidget* w = form->Handle()->window();
    // Brings a minimized window back first, since raise() only changes the stacking order.
    w->showNormal();
    w->raise();
    w->activateWindow();
    return;
  }
}

}  // namespace

void UseVclStartupServices() {
  SetNumLockHandler([](bool on) { SetX11NumLock(on); });
  TStartupServices& s = StartupServices();
  s.ProgramFileName = [] { return Application()->ExeName(); };
  s.GraphicsAvailable = &OpenGLContextCanBeMade;
  s.ScreenColorDepth = [] {
    Application()->EnsureInitialized();
    return Screen()->ColorDepth();
  };
  s.MessageBox = [](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    Application()->EnsureInitialized();
    return MsgBox(msg, type, buttons);
  };
  s.ChooseLanguage = [](TLanguages languages, TLanguage& language) {
    Application()->EnsureInitialized();
    return ShowLanguageDialog(languages, language);
  };
  // The name is copied into the queued call, which may run after the caller's string is gone.
  // Without an application object the request is dropped.
  s.RaiseWindow = [](const std::string& className) {
    // From the listener thread to the main thread's event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [className] { RaiseFormOfClass(className); }, Qt::QueuedConnection);
  };
  s.InstallExceptionHandler = [](TProgInfo* info) {
    // Must be read before the next line replaces it, or there would be nothing to put back.
    gPreviousExceptionHandler = Application()->OnException;
    Application()->OnException = MakeDelegate<&TProgInfo::ApplicationException>(info);
    // The error window is made now, before any error: when one comes, the
    // program may be short of memory or handles, and showing a window that
    // exists needs neither.
    Application()->EnsureInitialized();
    ErrorWindow();
  };
  // Puts the old handler back only while this info's handler is still in place, so one installed
  // later by somebody else is kept.
  s.RemoveExceptionHandler = [](TProgInfo* info) {
    if (Application()->OnException == MakeDelegate<&TProgInfo::ApplicationException>(info))
      Application()->OnException = gPreviousExceptionHandler;
  };
  s.StopIdleProcessing = [] { Application()->OnIdle = nullptr; };
  s.Terminate = [] { Application()->Terminate(); };
  s.ShowError = [](const TErrorWindowData& data) {
    Application()->EnsureInitialized();
    ErrorWindow()->ShowError(data);
  };
}
