#include "platform/vcl/html_view.h"

#include <QTextBrowser>
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

KV_IMPLEMENT_CLASS(THTMLView, TWinControl)

namespace {

// Every resource a document names comes back empty: a picture shows as
// its alternative text, a style sheet is not applied.
class TClosedTextBrowser final : public QTextBrowser {
 public:
  TClosedTextBrowser() {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: black; }"));
  }
  // An empty value, not an invalid one: with nothing at all the document
  // would read a local file itself.
  QVariant loadResource(int, const QUrl&) override {
    ++Requests;
    return QByteArray();
  }
  int Requests = 0;
};

TClosedTextBrowser* Browser(QWidget* W) { return static_cast<TClosedTextBrowser*>(W); }

bool IsNameChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; }

bool OneOf(std::string_view Name, std::initializer_list<std::string_view> Names) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// Elements without content, and those whose end the parser supplies when
// the next one starts (a list of paragraphs or cells does not nest).
bool EndsItself(std::string_view Name) {
  return OneOf(Name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                      "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option", "thead", "tbody", "tfoot",
                      "colgroup", "caption"});
}

bool StartsLine(std::string_view Name) {
  return OneOf(Name, {"p", "br", "div", "li", "dt", "dd", "tr", "table", "h1", "h2", "h3", "h4", "h5", "h6", "ul",
                      "ol", "dl", "pre", "blockquote", "hr", "center"});
}

// One tag of a document from its '<': its name (lower case, empty for a
// comment, a declaration or a stray '<'), whether it ends an element, and
// the offset after it.
struct TTag {
  std::string Name;
  bool End = false;
  bool SelfClosed = false;
  size_t Next = 0;
};

TTag ReadTag(const std::string& H, size_t At) {
  TTag t;
  size_t i = At + 1;
  if (H.compare(i, 3, "!--") == 0) {
    const size_t e = H.find("-->", i + 3);
    t.Next = e == std::string::npos ? H.size() : e + 3;
    return t;
  }
  if (i < H.size() && (H[i] == '!' || H[i] == '?')) {
    const size_t e = H.find('>', i);
    t.Next = e == std::string::npos ? H.size() : e + 1;
    return t;
  }
  if (i < H.size() && H[i] == '/') t.End = true, ++i;
  while (i < H.size() && IsNameChar(H[i])) t.Name += char(std::tolower(static_cast<unsigned char>(H[i++])));
  if (t.Name.empty()) {
    // A '<' that opens no tag is text.
    t.End = false;
    t.Next = At + 1;
    return t;
  }
  // The attributes, with '>' inside quotes passed over.
  char quote = 0;
  for (; i < H.size(); ++i) {
    const char c = H[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      t.SelfClosed = i > At && H[i - 1] == '/';
      break;
    }
  }
  t.Next = i < H.size() ? i + 1 : H.size();
  return t;
}

void AppendReference(const std::string& H, size_t& I, std::string& Out) {
  static const std::pair<std::string_view, char> named[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}, {"nbsp;", ' '}};
  for (const auto& [name, c] : named)
    if (H.compare(I + 1, name.size(), name) == 0) {
      Out += c;
      I += name.size();
      return;
    }
  // A numeric reference to a character Windows-1252 holds as one byte.
  if (H.compare(I + 1, 1, "#") == 0) {
    size_t j = I + 2;
    const bool hex = j < H.size() && (H[j] == 'x' || H[j] == 'X');
    if (hex) ++j;
    uint32_t code = 0;
    size_t digits = 0;
    for (; j < H.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(H[j])); ++j, ++digits) {
      if (!hex && !std::isdigit(static_cast<unsigned char>(H[j]))) break;
      code = code * (hex ? 16 : 10) + uint32_t(std::isdigit(static_cast<unsigned char>(H[j])) ? H[j] - '0'
                                                                                             : std::tolower(H[j]) - 'a' + 10);
    }
    if (digits > 0 && j < H.size() && H[j] == ';' && code >= 32 && code < 256) {
      Out += char(code);
      I = j;
      return;
    }
  }
  Out += '&';
}

}  // namespace

bool THTMLView::WithinLayoutBounds(const std::string& Html) {
  if (Html.size() > kMaxHTMLBytes) return false;
  std::vector<std::string> open;
  int elements = 0, tables = 0, cells = 0;
  for (size_t i = Html.find('<'); i != std::string::npos; i = Html.find('<', i)) {
    const TTag t = ReadTag(Html, i);
    i = t.Next;
    if (t.Name.empty()) continue;
    if (t.End) {
      // Back to the element it ends; an end without a start ends nothing.
      const auto at = std::find(open.rbegin(), open.rend(), t.Name);
      if (at == open.rend()) continue;
      for (auto k = open.rbegin(); k != at + 1; ++k)
        if (*k == "table") --tables;
      open.erase(std::next(at).base(), open.end());
      continue;
    }
    if (++elements > kMaxHTMLElements) return false;
    if ((t.Name == "td" || t.Name == "th") && ++cells > kMaxTableCells) return false;
    if (t.SelfClosed || EndsItself(t.Name)) continue;
    open.push_back(t.Name);
    if (int(open.size()) > kMaxHTMLNesting) return false;
    if (t.Name == "table" && ++tables > kMaxTableNesting) return false;
  }
  return true;
}

std::string THTMLView::TextOfHTML(const std::string& Html, size_t MaxBytes) {
  std::string out;
  bool space = false;
  const auto lineBreak = [&out, &space] {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
    space = false;
  };
  bool hidden = false;  // inside a script or a style sheet
  for (size_t i = 0; i < Html.size() && out.size() < MaxBytes; ++i) {
    const char c = Html[i];
    if (c == '<') {
      const TTag t = ReadTag(Html, i);
      if (!t.Name.empty()) {
        if (t.Name == "script" || t.Name == "style") hidden = !t.End;
        if (StartsLine(t.Name)) lineBreak();
        i = t.Next - 1;
        continue;
      }
    }
    if (hidden) continue;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = !out.empty() && out.back() != '\n';
      continue;
    }
    if (space) out += ' ', space = false;
    if (c == '&')
      AppendReference(Html, i, out);
    else
      out += c;
  }
  if (out.size() > MaxBytes) out.resize(MaxBytes);
  return out;
}

THTMLView::THTMLView(TComponent* AOwner) : TWinControl(AOwner, new TClosedTextBrowser) { SetTabStop(true); }

void THTMLView::LoadHTML(const std::string& Html) {
  if (!Handle()) return;
  if (WithinLayoutBounds(Html))
    Browser(Handle())->setHtml(ToQString(Html));
  else
    Browser(Handle())->setPlainText(ToQString(TextOfHTML(Html, kMaxPlainTextBytes)));
}

void THTMLView::LoadPlainText(const std::string& Text) {
  if (Handle()) Browser(Handle())->setPlainText(ToQString(Text));
}

std::string THTMLView::PlainText() const {
  return Handle() ? FromQString(Browser(Handle())->toPlainText()) : std::string();
}

int THTMLView::ResourceRequests() const noexcept { return Handle() ? Browser(Handle())->Requests : 0; }
