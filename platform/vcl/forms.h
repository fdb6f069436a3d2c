// Forms, the screen and the application object.
//
// The application object wraps the QApplication: the first form, Screen()
// or Initialize creates it. Qt sets the C locale from the environment when
// it starts; the application object resets LC_NUMERIC to "C" right after,
// because the whole system formats and parses numbers with a decimal point
// (platform/core/format.h relies on it).
//
// All of it runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/modal_results.h"

class QApplication;
class QDialog;
class TButton;
class TPaintCanvas;

enum class TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;
enum class TPosition : uint8_t { poDesigned, poScreenCenter };
using enum TPosition;

// A top-level window. Its bounds are screen pixels and its size is the size
// of its client area: the window manager's frame is not known here.
class TForm : public TWinControl {
  KV_CLASS(TForm, TWinControl)
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  int ClientWidth() const override { return Width(); }
  int ClientHeight() const override { return Height(); }
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition Value) noexcept { FPosition = Value; }

  // The caption's help button: help requests then show pop-up help.
  bool HelpBorderIcon() const noexcept { return FHelpBorderIcon; }
  void SetHelpBorderIcon(bool Value);
  // Overrides the application's help file while this form is active.
  const std::string& HelpFile() const noexcept { return FHelpFile; }
  void SetHelpFile(const std::string& Value) { FHelpFile = Value; }

  // Measures in the form's font.
  TCanvas& Canvas();

  // The control that has the focus when the form is shown.
  TControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TControl* Value) noexcept { FActiveControl = Value; }

  // Shows the form and runs the event loop until ModalResult is set (by a
  // button with a modal result, by SetModalResult, by Close or by the
  // window's close box, which give mrCancel, or by Terminate, mrCancel
  // too). Raises EInvalidOperation when the form is visible already.
  TModalResult ShowModal();
  bool Modal() const noexcept { return FModal; }
  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value);
  // A modal form closes with mrCancel; another form hides.
  void Close();
  // Shows or hides the form without a modal loop.
  void ShowWindow();

  TNotifyEvent OnShow;

  // Paints the window's background before its controls; the base paints
  // nothing (the window system's background shows).
  virtual void PaintWindow(TPaintCanvas& Canvas);
  // F1 over Control (null: the form): the first help context up its
  // parents opens the help. Forms with help of their own override it.
  virtual void HelpRequested(TControl* Control);
  // The control whose widget is Widget or holds it; null when none.
  TControl* ControlOfWidget(QWidget* Widget);

  // The buttons Enter and Escape press: the enabled, visible button marked
  // Default or Cancel among the form's controls; null when none.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

 protected:
  void CaptionChanged() override;
  void ApplyVisible() override;
  void ApplyBounds() override;

 private:
  QDialog* Dialog() const;
  void PlaceOnScreen();
  void Rejected();
  void EscapePressed();
  TButton* FindButton(bool Cancel) const;

  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  std::string FHelpFile;
  bool FHelpBorderIcon = false;
  std::unique_ptr<TCanvas> FCanvas;
  TControl* FActiveControl = nullptr;
  bool FModal = false;
  TModalResult FModalResult = mrNone;

  friend class TFormWidget;
};

class TScreen : public TObject {
  KV_CLASS(TScreen, TObject)
 public:
  // The primary screen, pixels.
  int Width() const;
  int Height() const;
  // Logical resolution, rounded; 96 where the platform tells none.
  int PixelsPerInch() const;
  // Bits per pixel of the desktop.
  int ColorDepth() const;
  // The font the window system gives message boxes.
  TFont MessageFont() const;

  int FormCount() const noexcept { return static_cast<int>(FForms.size()); }
  // Raises EListError for an index outside 0..FormCount-1.
  TForm* Forms(int Index) const;
  // The innermost form in a modal loop, else the form of the active window,
  // else null.
  TForm* ActiveForm() const;

 private:
  std::vector<TForm*> FForms;
  // Forms in a modal loop, innermost last.
  std::vector<TForm*> FModalForms;
  friend class TForm;
};

using TIdleEvent = TDelegate<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = TDelegate<void(TObject* Sender, const Exception& E)>;
// Asked before the help file is opened; CallHelp (true on entry) false
// stops the default action. The result is what HelpContext answers.
using THelpEvent = TDelegate<bool(int Context, const std::string& HelpFile, bool& CallHelp)>;

class TApplication : public TComponent {
  KV_CLASS(TApplication, TComponent)
 public:
  TApplication();
  ~TApplication() override;
  // Frees the forms it owns, then the QApplication it made. The process's
  // application object is never destroyed (Qt cannot be shut down from
  // static destructors, after its own globals are gone): a program that
  // wants an orderly end calls Shutdown before main returns.
  void Shutdown();

  // Makes the QApplication from the program's arguments (argc and argv
  // must live as long as the program); later calls and calls after
  // another QApplication exists do nothing.
  void Initialize(int& argc, char** argv);
  // Initialize with the program's name alone, if not done yet.
  void EnsureInitialized();
  bool Initialized() const noexcept { return FInitialized; }

  // Runs the event loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const noexcept { return FTerminated; }
  // Handles the events waiting now, then returns.
  void ProcessMessages();

  // Hands the exception being handled (call inside a catch block) to
  // OnException, or shows it when no handler is set. EAbort is silent.
  // An exception that is not an Exception is reported by its what().
  void HandleException(TObject* Sender) noexcept;
  // Error message box with the title as caption.
  void ShowException(const Exception& E);

  // Called whenever the event queue runs empty; Done (true on entry) false
  // asks for another call as soon as the queue is empty again, true waits
  // for the next event. Never re-entered from a modal loop it opens.
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  THelpEvent OnHelp;

  const std::string& Title() const noexcept { return FTitle; }
  void SetTitle(const std::string& Value);
  const std::string& HelpFile() const noexcept { return FHelpFile; }
  void SetHelpFile(const std::string& Value) { FHelpFile = Value; }
  // Shows the help for Context: OnHelp first, then, unless it declined, the
  // help file (the active form's, else the application's) in the desktop's
  // viewer. False when there is nothing to show.
  bool HelpContext(int Context);

  TBiDiMode BiDiMode() const noexcept { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value) noexcept { FBiDiMode = Value; }
  bool UseRightToLeftReading() const noexcept { return FBiDiMode == bdRightToLeft; }

  // The program file (UTF-8 path as the file system has it).
  std::string ExeName() const;

 private:
  void InstallIdleHook();
  void IdleRequested();
  void RunIdle();
  friend class TIdleHook;

  std::unique_ptr<QApplication> FQtApp;
  // Receives the queued idle calls and watches the application's events.
  QObject* FIdleHook = nullptr;
  bool FInitialized = false;
  bool FTerminated = false;
  bool FIdlePosted = false;
  bool FIdleWaiting = false;
  bool FInIdle = false;
  std::string FTitle;
  std::string FHelpFile;
  TBiDiMode FBiDiMode = bdLeftToRight;
};

// Opens a help document (a local file, optionally with "#anchor") in the
// desktop's viewer; false when the file does not exist or nothing opened
// it. Every help request of the system ends here.
bool ShowHelpDocument(const std::string& Path);
// Replaces what ShowHelpDocument does once the file is found (tests); null
// restores the desktop's viewer. Answers the previous opener.
using THelpDocumentOpener = bool (*)(const std::string& Path, const std::string& Anchor);
THelpDocumentOpener SetHelpDocumentOpener(THelpDocumentOpener Opener);

// The process's application object and screen, made on first use and kept
// to the end of the process.
TApplication* Application();
TScreen* Screen();
