#include "foundation/vcl/html_help.h"

#include <QApplication>
#include <QWhatsThis>
#include <fstream>

#include "platform/core/text.h"
#include "platform/vcl/forms.h"

KV_IMPLEMENT_CLASS(THTMLHelper, TObject)

std::string THTMLHelper::HelpFile() {
  TForm* active = Screen()->ActiveForm();
  return active && !active->HelpFile().empty() ? active->HelpFile() : Application()->HelpFile();
}

namespace {
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string MapFileOf(const std::string& helpFile) {
  const size_t slash = helpFile.find_last_of('/');
  const size_t dot = helpFile.find_last_of('.');
  const std::string base =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? helpFile.substr(0, dot) : helpFile;
  return base + ".map";
}
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}
}  // namespace

void THTMLHelper::LoadMap(const std::string& HelpFile) {
  const std::string mapFile = MapFileOf(HelpFile);
  if (mapFile == FMapFile) return;
  FMapFile = mapFile;
  FMap.clear();
  std::ifstream in(Cp1252ToUtf8(mapFile));
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == ';' || line[0] == '#') continue;
    FMap[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
}

std::string THTMLHelper::ContextPage(int Context) {
  const std::string file = StringReplace(HelpFile(), "\\", "/", rfReplaceAll);
  if (file.empty()) return {};
  LoadMap(file);
  const auto it = FMap.find(std::to_string(Context));
  if (it == FMap.end() || it->second.empty()) return {};
  const std::string page = StringReplace(it->second, "\\", "/", rfReplaceAll);
  // Pages stay inside the help's folder.
  if (page[0] == '/' || page.find("..") != std::string::npos) return {};
  return Folder(file) + page;
}

std::string THTMLHelper::PopupText(int Context) {
  const std::string file = StringReplace(HelpFile(), "\\", "/", rfReplaceAll);
  if (file.empty()) return {};
  LoadMap(file);
  const auto it = FMap.find("popup." + std::to_string(Context));
  return it == FMap.end() ? std::string() : it->second;
}

void THTMLHelper::ShowContext(int Context) {
  const std::string page = ContextPage(Context);
  if (page.empty() || !ShowHelpDocument(page)) ShowContents();
}

bool THTMLHelper::ShowContents() {
  const std::string file = HelpFile();
  return !file.empty() && ShowHelpDocument(file);
}

void THTMLHelper::ShowPopupText(TPoint Pt, const std::string& Text) {
  LastPopupText = Text;
  LastPopupPoint = Pt;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QWhatsThis::showText(QPoint(Pt.X, Pt.Y), ToQString(Text));
}

void THTMLHelper::ShowPopupContext(TPoint Pt, int ContextId) {
  const std::string text = PopupText(ContextId);
  if (!text.empty()) ShowPopupText(Pt, text);
}

void THTMLHelper::HandleHelp(TForm* Form, const THelpRequest& Request) {
  TControl* c = Request.Control;
  while (c && c->HelpContext() == 0) c = c->Parent();
  if (!c) return;
  const int context = c->HelpContext();
  const TPoint pt = c->ClientOrigin();
  const bool helpIcon = Form && Form->HelpBorderIcon();
  std::string text;
  if (helpIcon && context == -1) text = GetLongHint(c->Hint());
  if (helpIcon) {
    if (!text.empty())
      ShowPopupText(pt, text);
    else if (context < -1 || context > 0)
      ShowPopupContext(pt, context);
  } else {
    ShowContext(context);
  }
}

THTMLHelper* HTMLHelper() {
  static THTMLHelper* const helper = new THTMLHelper;
  return helper;
}
