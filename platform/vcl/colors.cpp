/*
 * Resolves a TColor to its red, green and blue parts. Plain colours pass through; system colours
 * are looked up by index in the application's palette or, failing that, in a fixed table. ToQColor
 * relies on this lookup, while FromQColor yields plain values, so a system index is lost on a
 * round trip.
 */
#include "platform/vcl/colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// The classic values, for system colours the palette has no role for and
// for use before the application exists.
constexpr int32_t kClassic[25] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF,
};

// On false, role is left unset, so the caller may read it only after true.
bool PaletteRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
  group = QPalette::Active;
  switch (index) {
    case 5: role = QPalette::Base; return true;
    case 8: role = QPalette::Text; return true;
    case 13: role = QPalette::Highlight; return true;
    case 14: role = QPalette::HighlightedText; return true;
    case 15: role = QPalette::Button; return true;
    case 16: role = QPalette::Mid; return true;
    case 17:
      group = QPalette::Disabled;
      role = QPalette::Text;
      return true;
    case 18: role = QPalette::ButtonText; return true;
    case 20: role = QPalette::Light; return true;
    case 21: role = QPalette::Shadow; return true;
    case 22: role = QPalette::Midlight; return true;
    case 23: role = QPalette::ToolTipText; return true;
    case 24: role = QPalette::ToolTipBase; return true;
    default: return false;
  }
}

}  // namespace

int32_t ColorToRGB(TColor Color) {
  if (Color >= 0) return Color & 0xFFFFFF;
  const int index = Color & 0xFF;
  // Bits 8 to 30 must be clear and the index must fit the 25 entries: $8000000F gives 15,
  // $80000019 gives 25 and so black.
  if ((Color & 0x7FFFFF00) != 0 || index >= 25) return 0;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
  // The cast is null without an application and also for one without a GUI, which has no palette.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && PaletteRole(index, group, role))
    return FromQColor(QGuiApplication::palette().color(group, role));
  return kClassic[index];
}

QColor ToQColor(TColor Color) {
  const int32_t rgb = ColorToRGB(Color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }
