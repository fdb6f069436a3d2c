/*
 * Reduces an HTML document to a flat run of blocks and shows it in a Qt text browser. LoadHTML
 * hands its text to FlatHTMLOf, which walks the bytes once: ReadTag finds where a tag ends,
 * AttributeOf picks out a link's target, AppendReference decodes character references and
 * AppendEscaped writes characters so that they cannot turn into markup. Only that result reaches
 * the browser. Plain text goes to the browser directly.
 */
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

// The cast is unchecked: W must be the browser that the THTMLView constructor created.
TClosedTextBrowser* Browser(QWidget* W) { return static_cast<TClosedTextBrowser*>(W); }

// The cast matters for bytes above 127, which are negative where char is signed and undefined as
// an argument to isalnum.
bool IsNameChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0; }

bool OneOf(std::string_view Name, std::initializer_list<std::string_view> Names) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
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
  // Lies past the '<' in every case, so a caller that continues from here makes progress.
  size_t Next = 0;
};

// At must be the index of a '<' in H. At + 1 may then equal H.size(), which compare() still
// accepts; a larger start would throw.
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
  // A tag that is never closed takes the rest of the document.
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
    // Eight digits at most keep code within 32 bits, for hexadecimal up to FFFFFFFF and for
    // decimal up to 99999999.
    for (; j < H.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(H[j])); ++j, ++digits) {
      if (!hex && !std::isdigit(static_cast<unsigned char>(H[j]))) break;
      code = code * (hex ? 16 : 10) + uint32_t(std::isdigit(static_cast<unsigned char>(H[j])) ? H[j] - '0'
                                                                                             : std::tolower(H[j]) - 'a' + 10);
    }
    // "&#233;" gives the byte 233 and "&#x41;" gives 'A'. Control characters and codes of 256 or
    // more, such as "&#8364;", are left as literal text.
    if (digits > 0 && j < H.size() && H[j] == ';' && code >= 32 && code < 256) {
      Out += char(code);
      I = j;
      return;
    }
  }
  Out += '&';
}

}  // namespace

namespace {

bool IsHeading(std::string_view Name) { return Name.size() == 2 && Name[0] == 'h' && Name[1] >= '1' && Name[1] <= '6'; }

// The value of a tag's attribute (lower-case Name), its references not
// read; empty when the tag has none.
std::string AttributeOf(const std::string& H, size_t At, size_t Next, std::string_view Name) {
  // The bound keeps the name comparison inside the tag, and a match may not start in the middle of
  // a word.
  for (size_t i = At; i + Name.size() < Next; ++i) {
    if (std::tolower(static_cast<unsigned char>(H[i])) != Name[0] || (i > At && IsNameChar(H[i - 1]))) continue;
    size_t j = 0;
    while (j < Name.size() && std::tolower(static_cast<unsigned char>(H[i + j])) == Name[j]) ++j;
    if (j < Name.size()) continue;
    size_t k = i + j;
    while (k < Next && H[k] == ' ') ++k;
    if (k >= Next || H[k] != '=') continue;
    ++k;
    while (k < Next && H[k] == ' ') ++k;
    if (k >= Next) return {};
    const char quote = H[k] == '"' || H[k] == '\'' ? H[k] : 0;
    if (quote) ++k;
    size_t e = k;
    while (e < Next && (quote ? H[e] != quote : H[e] != ' ' && H[e] != '>')) ++e;
    // A quoted value runs to its matching quote, an unquoted one to a space or '>'; either is cut
    // off at the tag's end.
    return H.substr(k, e - k);
  }
  return {};
}

void AppendEscaped(std::string& Out, char C) {
  switch (C) {
    case '<': Out += "&lt;"; break;
    case '>': Out += "&gt;"; break;
    case '&': Out += "&amp;"; break;
    // Needed because link targets are written between double quotes.
    case '"': Out += "&quot;"; break;
    default: Out += C;
  }
}

}  // namespace

// "<h1>A</h1>B &amp; C" becomes "<h3>A</h3>" and "<p>B &amp; C</p>", each followed by a newline.
// Tags without a rule here, such as "b" or "span", disappear while their text stays.
std::string THTMLView::FlatHTMLOf(const std::string& Html, size_t MaxBytes) {
  std::string out;
  // Counts characters after decoding, blanks included; tags and bullets are not counted.
  size_t text = 0;           // bytes of text written
  std::string block;         // the open block's tag, "p" or "h3"
  // Pending state: space is a blank owed before the next text, item a bullet owed to the next
  // block, and hidden means within a script or style element.
  bool link = false, space = false, hidden = false, item = false;
  const auto endLink = [&] {
    if (link) out += "</a>", link = false;
  };
  // The link is closed before its block so that the tags nest. A link that spans several blocks is
  // not reopened, so its later text is shown unlinked.
  const auto endBlock = [&] {
    endLink();
    if (!block.empty()) out += "</" + block + ">\n", block.clear();
    space = false;
  };
  // Closing the open block first keeps blocks from nesting. The bullet waits until here, so a list
  // item without content leaves nothing behind.
  const auto startBlock = [&](const char* Tag) {
    endBlock();
    block = Tag;
    out += "<" + block + ">";
    if (item) out += "&bull; ", item = false;
  };
  // Markup without text (empty links, empty blocks) is held to a few times
  // the text's bound as well.
  for (size_t i = 0; i < Html.size() && text < MaxBytes && out.size() < 4 * MaxBytes; ++i) {
    const char c = Html[i];
    if (c == '<') {
      const TTag t = ReadTag(Html, i);
      if (!t.Name.empty()) {
        if (t.Name == "script" || t.Name == "style") hidden = !t.End;
        if (IsHeading(t.Name)) {
          endBlock();
          if (!t.End) startBlock("h3");
        } else if (t.Name == "a") {
          endLink();
          const std::string href = t.End ? std::string() : AttributeOf(Html, i, t.Next, "href");
          // A missing or overlong target drops only the link; its text is still shown.
          if (!href.empty() && href.size() < 2048) {
            if (block.empty()) startBlock("p");
            // Written ahead of the anchor, so the blank does not become part of the link.
            if (space) out += ' ', space = false, ++text;
            out += "<a href=\"";
            for (char h : href) AppendEscaped(out, h);
            out += "\">";
            link = true;
          }
        } else if (t.Name == "li") {
          endBlock();
          item = !t.End;
        } else if (t.Name == "td" || t.Name == "th") {
          // Cells are parted by a blank within the row's block: "<td>A</td><td>B</td>" shows as "A
          // B".
          space = true;
        } else if (StartsLine(t.Name)) {
          endBlock();
        }
        // The loop's own increment then lands on t.Next.
        i = t.Next - 1;
        continue;
      }
    }
    if (hidden) continue;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A run of white space shrinks to one blank, and none is kept before a block's first text.
      space = !block.empty();
      continue;
    }
    if (block.empty()) startBlock("p");
    if (space) out += ' ', space = false, ++text;
    std::string one;
    if (c == '&')
      AppendReference(Html, i, one);
    else
      one += c;
    for (char o : one) AppendEscaped(out, o);
    text += one.size();
  }
  endBlock();
  return out;
}

THTMLView::THTMLView(TComponent* AOwner) : TWinControl(AOwner, new TClosedTextBrowser) { SetTabStop(true); }

void THTMLView::LoadHTML(const std::string& Html) {
  if (Handle()) Browser(Handle())->setHtml(ToQString(FlatHTMLOf(Html)));
}

// Markup in Text is shown literally, and kMaxShownBytes is not applied.
void THTMLView::LoadPlainText(const std::string& Text) {
  if (Handle()) Browser(Handle())->setPlainText(ToQString(Text));
}

std::string THTMLView::PlainText() const {
  return Handle() ? FromQString(Browser(Handle())->toPlainText()) : std::string();
}

int THTMLView::ResourceRequests() const noexcept { return Handle() ? Browser(Handle())->Requests : 0; }
