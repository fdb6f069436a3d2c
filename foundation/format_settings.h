// Number and date format records: the fixed invariant record that every
// file format uses, and the user's locale record for texts shown on screen.
//
// The two records keep file formats independent of the user's locale:
// object files, INI files, VRML numbers and typed files are written and
// read with InvariantFormatSettings (decimal '.', list ','), while texts
// shown to or typed by the user use LocaleFormatSettings. Both are built
// once when the program starts and never change afterwards.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/core/numbers.h"

struct TFormatSettings {
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Separates the numbers of tuples and lists (',' invariant; ';' in
  // locales whose decimal separator is ',').
  char ListSeparator = ',';
  std::string CurrencyString;
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  // Windows-1252 text.
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  // Sunday first.
  std::array<std::string, 7> ShortDayNames;
  std::array<std::string, 7> LongDayNames;
  // Two-digit years fall into the 100 years that end this many years after
  // the current one.
  uint16_t TwoDigitYearCenturyWindow = 50;
};

// The file format: decimal '.', thousands ',', list ',', dates m/d/yyyy.
const TFormatSettings& InvariantFormatSettings();
// The environment's locale (LC_ALL, LC_NUMERIC, LC_TIME, LANG) at the
// first call, with the century window 50; the invariant record when the
// locale is unknown to the system.
const TFormatSettings& LocaleFormatSettings();
// The record of a named locale ("de_DE.UTF-8"); false and the invariant
// record when the system does not know it.
bool GetLocaleFormatSettings(const std::string& localeName, TFormatSettings& settings);

// FloatToStrF with fs's decimal and thousands separators.
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
// FloatToStr (general format) with fs's decimal separator.
std::string FloatToStr(Extended value, int precision, const TFormatSettings& fs);
// Text to number with fs's decimal separator: optional blanks, sign,
// digits with one decimal separator, optional exponent. A '.' where fs
// uses another decimal separator, and thousands separators, are refused.
// False leaves value unchanged.
bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& fs);
