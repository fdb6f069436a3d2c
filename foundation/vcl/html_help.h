// Help of the launcher-side windows: the application's HTML help opened at
// a context or at its contents, and the answers to help requests of forms
// (a control's context, or pop-up text when the form shows the caption's
// help button).
//
// The help file is an HTML page (the application's or the active form's
// help file). Beside it a context map "<help file without extension>.map"
// may list lines "<context>=<page>[#anchor]" (pages relative to the help
// file's folder) and "popup.<context>=<text>" for pop-up texts; a context
// without a page opens the help file itself.
#pragma once

#include <map>
#include <string>

#include "platform/core/object.h"
#include "platform/vcl/controls.h"

class TForm;

// A help request (F1 or the caption's help button) about a control.
struct THelpRequest {
  // The control under the request; null for none.
  TControl* Control = nullptr;
};

class THTMLHelper : public TObject {
  KV_CLASS(THTMLHelper, TObject)
 public:
  THTMLHelper() = default;

  // Pop-up text font description and colours; −1: the defaults.
  std::string PopupFont;
  TColor PopupForeground = -1, PopupBackground = -1;

  void ShowContext(int Context);
  // False when the page is not there or no program opened it.
  bool ShowContents();
  void ShowPopupText(TPoint Pt, const std::string& Text);
  void ShowPopupContext(TPoint Pt, int ContextId);
  // Walks up from the request's control to the first non-zero help
  // context; with the form's help button and context −1 the control's long
  // hint pops up, other contexts pop up their text; without the help
  // button the help file opens at the context. Contexts 0 and −1 show
  // nothing there.
  void HandleHelp(TForm* Form, const THelpRequest& Request);

  // The help file in use: the active form's, else the application's.
  static std::string HelpFile();
  // The page for a context from the help file's map; empty when none.
  std::string ContextPage(int Context);
  std::string PopupText(int Context);

  // What the last pop-up showed (for tests and logs).
  std::string LastPopupText;
  TPoint LastPopupPoint;

 private:
  void LoadMap(const std::string& HelpFile);
  std::string FMapFile;
  std::map<std::string, std::string> FMap;
};

// The shared object, made on first use.
THTMLHelper* HTMLHelper();
