#include "foundation/vcl/browse.h"

#include <QProcess>
#include <QUrl>

#include "platform/vcl/cursors.h"
#include "platform/vcl/graphics.h"

namespace {
bool RunXdgOpen(const std::string& URL) {
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {QString::fromLatin1(URL.data(), static_cast<qsizetype>(URL.size()))});
}
TUrlOpener GOpener = &RunXdgOpen;
}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener) {
  TUrlOpener old = GOpener;
  GOpener = Opener ? Opener : &RunXdgOpen;
  return old;
}

bool IsWebAddress(const std::string& URL) {
  // Printable ASCII only: no blanks, controls or bytes a shell or a
  // browser's command line would read otherwise.
  for (unsigned char c : URL)
    if (c <= 0x20 || c >= 0x7F) return false;
  const QUrl url(QString::fromLatin1(URL.data(), static_cast<qsizetype>(URL.size())), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenURL(const std::string& URL) { return IsWebAddress(URL) && GOpener(URL); }

void RegisterProgramCursors() {
  // Qt's shapes stand in for the program's own cursor pictures.
  RegisterCursor(crKvSelection, QCursor(Qt::CrossCursor));
  RegisterCursor(crKvCross, QCursor(Qt::CrossCursor));
  RegisterCursor(crKvZoom, QCursor(Qt::PointingHandCursor));
  RegisterCursor(crKvPen, QCursor(Qt::ArrowCursor));
  RegisterCursor(crKvEraser, QCursor(Qt::ArrowCursor));
  RegisterCursor(crKvPan, QCursor(Qt::OpenHandCursor));
}
