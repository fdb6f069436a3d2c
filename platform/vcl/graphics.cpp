/*
 * Sits between the system's Windows-1252 strings and Qt: it converts text both ways, translates
 * font sizes and styles to and from QFont, measures text and finds icons. TCanvas takes its
 * metrics from the QFont held in its Font member, so a change to that font affects the next
 * measurement. Icon lookup by name tries the standard names first and then the disk, and failures
 * come back as an empty TIcon.
 */
#include "platform/vcl/graphics.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "platform/core/text.h"

// QString copies the UTF-16 units, so the result outlives the local buffer u.
QString ToQString(const std::string& s) {
  std::u16string u = Cp1252ToUtf16(s);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& s) {
  return Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

// ---- TFont

TFont::TFont() : FFont(QGuiApplication::instance() ? QGuiApplication::font() : QFont()) {}

TFont::TFont(const QFont& font) : FFont(font) {}

std::string TFont::Name() const { return FromQString(FFont.family()); }

void TFont::SetName(const std::string& Name) { FFont.setFamily(ToQString(Name)); }

// QFont holds either a point size or a pixel size and reports -1 for the other, so a positive
// pointSize() means that the size was set in points. A font of 16 pixels at 96 dpi gives 16 * 72 /
// 96 = 12 points.
int TFont::Size() const {
  if (FFont.pointSize() > 0) return FFont.pointSize();
  // Set in pixels: convert with the screen's resolution.
  qreal dpi = 96;
  // Without an application or a screen to ask, the conversion stays at 96 dpi.
  if (QGuiApplication::instance() && QGuiApplication::primaryScreen())
    dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  return qRound(FFont.pixelSize() * 72.0 / dpi);
}

void TFont::SetSize(int Points) {
  if (Points > 0) FFont.setPointSize(Points);
}

int TFont::Height() const {
  // The sign marks a character height, so a font set to 16 pixels reads back as -16, whichever
  // sign SetHeight was given.
  if (FFont.pixelSize() > 0) return -FFont.pixelSize();
  qreal dpi = 96;
  if (QGuiApplication::instance() && QGuiApplication::primaryScreen())
    dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  // The reverse of the conversion in Size(): 12 points at 96 dpi give -16.
  return -qRound(FFont.pointSizeF() * dpi / 72.0);
}

void TFont::SetHeight(int Pixels) {
  if (Pixels != 0) FFont.setPixelSize(Pixels < 0 ? -Pixels : Pixels);
}

TFontStyles TFont::Style() const {
  TFontStyles s = 0;
  if (FFont.bold()) s |= static_cast<TFontStyles>(TFontStyle::fsBold);
  if (FFont.italic()) s |= static_cast<TFontStyles>(TFontStyle::fsItalic);
  if (FFont.underline()) s |= static_cast<TFontStyles>(TFontStyle::fsUnderline);
  if (FFont.strikeOut()) s |= static_cast<TFontStyles>(TFontStyle::fsStrikeOut);
  return s;
}

void TFont::SetStyle(TFontStyles Style) {
  // All four attributes are written each time, so a flag absent from Style is switched off; 0
  // clears them all. Bold with underline is 1 + 4 = 5.
  FFont.setBold(Style & static_cast<TFontStyles>(TFontStyle::fsBold));
  FFont.setItalic(Style & static_cast<TFontStyles>(TFontStyle::fsItalic));
  FFont.setUnderline(Style & static_cast<TFontStyles>(TFontStyle::fsUnderline));
  FFont.setStrikeOut(Style & static_cast<TFontStyles>(TFontStyle::fsStrikeOut));
}

// ---- TCanvas

int QtTextFlags(TTextFormat Format) {
  int flags = Qt::AlignLeft | Qt::AlignTop;
  // Single line wins when both flags are given: a Format of 3 does not wrap.
  if (Format & tfSingleLine)
    flags |= Qt::TextSingleLine;
  else if (Format & tfWordBreak)
    flags |= Qt::TextWordWrap;
  if (Format & tfExpandTabs) flags |= Qt::TextExpandTabs;
  if (Format & tfAccelChar) flags |= Qt::TextShowMnemonic;
  return flags;
}

int TCanvas::TextWidth(const std::string& Text) const { return TextExtent(Text).cx; }

int TCanvas::TextHeight(const std::string& Text) const { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const std::string& Text) const {
  QFontMetrics fm(Font.Handle());
  // The height is that of one line, whatever the text holds, so empty text measures 0 by one line.
  return {fm.horizontalAdvance(ToQString(Text)), fm.height()};
}

TRect TCanvas::MeasureText(const std::string& Text, int MaxWidth, TTextFormat Format) const {
  QFontMetrics fm(Font.Handle());
  QString s = ToQString(Text);
  // Empty text still claims one line's height.
  if (s.isEmpty()) return {0, 0, 0, fm.height()};
  // The zero height is no limit, as boundingRect may return a rectangle larger than the one it is
  // given. The width is kept at 1 or more.
  QRect r = fm.boundingRect(QRect(0, 0, std::max(MaxWidth, 1), 0), QtTextFlags(Format), s);
  return {0, 0, r.width(), r.height()};
}

// ---- Icons

TIcon LoadStandardIcon(TStandardIcon Icon) {
  // The style belongs to the application, so without one there is no icon to fetch.
  if (!QApplication::instance()) return TIcon();
  QStyle* style = QApplication::style();
  switch (Icon) {
    case TStandardIcon::siNone: return TIcon();
    case TStandardIcon::siExclamation: return TIcon(style->standardIcon(QStyle::SP_MessageBoxWarning));
    case TStandardIcon::siHand: return TIcon(style->standardIcon(QStyle::SP_MessageBoxCritical));
    case TStandardIcon::siAsterisk: return TIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
    case TStandardIcon::siQuestion: return TIcon(style->standardIcon(QStyle::SP_MessageBoxQuestion));
    case TStandardIcon::siApplication: return TIcon(QApplication::windowIcon().isNull()
                                                        ? style->standardIcon(QStyle::SP_ComputerIcon)
                                                        : QApplication::windowIcon());
  }
  return TIcon();
}

TIcon LoadIconByName(const std::string& Name) {
  static const struct {
    const char* Name;
    TStandardIcon Icon;
  } standard[] = {{"exclamation", TStandardIcon::siExclamation},
                  {"hand", TStandardIcon::siHand},
                  {"asterisk", TStandardIcon::siAsterisk},
                  {"question", TStandardIcon::siQuestion},
                  {"application", TStandardIcon::siApplication}};
  // Standard names come first, so a file named plain "hand" is reached only through a longer path
  // such as "./hand".
  for (const auto& s : standard)
    if (SameText(Name, s.Name)) return LoadStandardIcon(s.Icon);
  // fromStdString reads UTF-8, hence the step from Windows-1252.
  QString path = QString::fromStdString(Cp1252ToUtf8(Name));
  if (path.isEmpty() || !QFileInfo(path).isFile()) return TIcon();
  QIcon icon(path);
  // A file from which Qt gets no image size counts as no icon, so the caller can rely on Empty().
  return icon.availableSizes().isEmpty() ? TIcon() : TIcon(icon);
}
