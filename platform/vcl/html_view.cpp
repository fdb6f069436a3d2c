#include "platform/vcl/html_view.h"

#include <QTextBrowser>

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

}  // namespace

THTMLView::THTMLView(TComponent* AOwner) : TWinControl(AOwner, new TClosedTextBrowser) { SetTabStop(true); }

void THTMLView::LoadHTML(const std::string& Html) {
  if (Handle()) Browser(Handle())->setHtml(ToQString(Html));
}

void THTMLView::LoadPlainText(const std::string& Text) {
  if (Handle()) Browser(Handle())->setPlainText(ToQString(Text));
}

std::string THTMLView::PlainText() const {
  return Handle() ? FromQString(Browser(Handle())->toPlainText()) : std::string();
}

int THTMLView::ResourceRequests() const noexcept { return Handle() ? Browser(Handle())->Requests : 0; }
