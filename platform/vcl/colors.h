// Colours of the window layer: TColor is $00BBGGRR (red in the lowest
// byte); values with the top bit set name a system colour by its index
// (clBtnFace = $8000000F), resolved through the application's palette.
#pragma once

#include <QColor>
#include <cstdint>

using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
inline constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1), clActiveCaption = SystemColor(2),
                        clInactiveCaption = SystemColor(3), clMenu = SystemColor(4), clWindow = SystemColor(5),
                        clWindowFrame = SystemColor(6), clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                        clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10),
                        clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
                        clHighlight = SystemColor(13), clHighlightText = SystemColor(14), clBtnFace = SystemColor(15),
                        clBtnShadow = SystemColor(16), clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                        clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                        cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                        clInfoBk = SystemColor(24);

// The $00BBGGRR value of a colour; system colours from the application's
// palette (fixed classic values before the application exists), unknown
// system indexes black.
int32_t ColorToRGB(TColor Color);
// Opaque Qt colour of a TColor.
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);
// The parts of $00BBGGRR.
constexpr uint8_t GetRValue(int32_t rgb) { return static_cast<uint8_t>(rgb & 0xFF); }
constexpr uint8_t GetGValue(int32_t rgb) { return static_cast<uint8_t>((rgb >> 8) & 0xFF); }
constexpr uint8_t GetBValue(int32_t rgb) { return static_cast<uint8_t>((rgb >> 16) & 0xFF); }
constexpr int32_t RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }
