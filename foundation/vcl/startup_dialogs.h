// The windows of start-up and of the error path: the language dialog, the
// error window, and the start-up services that hand them (with the message
// box, the screen and the graphics check) to the window-less start-up code.
#pragma once

#include <memory>
#include <string>

#include "foundation/lang.h"
#include "foundation/prog_info.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_controls.h"

class QListWidget;
class QPlainTextEdit;

// A list of items with 32 x 32 images, one selectable at a time.
class TImageListView : public TControl {
  KV_CLASS(TImageListView, TControl)
 public:
  explicit TImageListView(TComponent* AOwner);
  // Text (Windows-1252), image and a number kept with the item.
  void AddItem(const std::string& Text, const TIcon& Image, int Data);
  int Count() const;
  int ItemData(int Index) const;
  std::string ItemText(int Index) const;
  // -1: none.
  int ItemIndex() const;
  void SetItemIndex(int Index);
  TNotifyEvent OnSelectItem;

 private:
  QListWidget* List() const;
};

// A read-only text in a fixed-pitch font with a vertical scroll bar.
class TReportMemo : public TControl {
  KV_CLASS(TReportMemo, TControl)
 public:
  explicit TReportMemo(TComponent* AOwner);
  void SetText(const std::string& Text);
  std::string Text() const;

 private:
  QPlainTextEdit* Edit() const;
};

// The flag of a language, 32 x 32 (a stylised drawing).
TIcon LanguageFlag(TLanguage Language);

class TFormLanguage : public TForm {
  KV_CLASS(TFormLanguage, TForm)
 public:
  explicit TFormLanguage(TComponent* AOwner);
  // One item per offered language in language order.
  void SetLanguages(TLanguages Languages);
  // Selects the last item of that language; none when there is none.
  void SelectLanguage(TLanguage Language);
  // The selected item's language; lngNone when none is selected.
  TLanguage Language() const noexcept { return FLanguage; }

  TImageListView* ListView;
  TButton* ButtonOK;
  TButton* ButtonCancel;

 private:
  void SelectionChanged(TObject* Sender);
  TLanguage FLanguage = lngNone;
};

// Shows the language dialog: true and the chosen language on OK.
bool ShowLanguageDialog(TLanguages Languages, TLanguage& Language);

class TFormRTLIError : public TForm {
  KV_CLASS(TFormRTLIError, TForm)
 public:
  explicit TFormRTLIError(TComponent* AOwner);
  // Fills the window (texts in the current language) without showing it.
  void Fill(const TErrorWindowData& Data);
  // Fills and shows it modally.
  void ShowError(const TErrorWindowData& Data);
  // Asks, and on Yes mails the report; then the window closes.
  void ButtonReportClick(TObject* Sender);

  std::string ErrorLogFile;
  std::string ReportAddress;
  std::string ExceptionClass;
  std::string Title;

  TImage* ImageError;
  TLabel* LabelException;
  TLabel* LabelIn;
  TLabel* LabelProgram;
  TLabel* LabelMessage;
  TLabel* ValueException;
  TLabel* ValueIn;
  TLabel* ValueProgram;
  TLabel* ValueMessage;
  TReportMemo* Memo;
  TButton* ButtonClose;
  TButton* ButtonReport;
};

// The one error window of the run, made on first use.
TFormRTLIError* ErrorWindow();

// Fills the start-up services with the window versions: message box,
// language dialog, error window, application exception handler, idle
// stop, terminate, screen colour depth, the OpenGL check and raising the
// running instance's window; and gives SetNumLock the X11 switch.
void UseVclStartupServices();
