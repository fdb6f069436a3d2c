// Calendar arithmetic on date-time serials, the Windows SYSTEMTIME record,
// the locale format-settings record and a fixed-decimal number formatter.
//
// A serial is a double: the integer part counts days since 30 December 1899
// (serial 0), the fraction is the time of day (0.5 is noon). For negative
// serials the fraction still counts forward from midnight: -1.5 is
// 29 December 1899, 12:00. Valid dates run from 1 January of year 1
// (serial -693593) to 31 December 9999.
#pragma once

#include <cstdint>

#include "kvlib/core/cstr.h"

namespace kvlib {

using TDateTime = double;

// Layout of the Windows record (all 16-bit); day of week 0 is Sunday.
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

KVLIB_API bool IsLeapYear(int year) noexcept;

// False for a year outside 1..9999, a month outside 1..12 or a day outside
// the month (29 February only in leap years).
KVLIB_API bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept;
// False unless hour < 24, minute < 60, second < 60 and ms < 1000.
KVLIB_API bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) noexcept;
KVLIB_API bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms,
                                 TDateTime& out) noexcept;
// As the Try forms; invalid parts raise EDateTimeError "EncodeDate: Error
// encoding date.", "EncodeTime: Error encoding time." or "EncodeDateTime:
// Error encoding date and time.".
KVLIB_API TDateTime EncodeDate(int year, int month, int day);
KVLIB_API TDateTime EncodeTime(int hour, int minute, int second, int ms);
KVLIB_API TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);

// Year, month, day and day of week (1 = Sunday); the result says whether the
// year is a leap year. A serial before year 1 or after 9999 (or not finite)
// gives zeros and false.
KVLIB_API bool DecodeDateFully(TDateTime serial, int& year, int& month, int& day, int& dayOfWeek) noexcept;
KVLIB_API void DecodeDate(TDateTime serial, int& year, int& month, int& day) noexcept;
// The time of day, rounded to the millisecond.
KVLIB_API void DecodeTime(TDateTime serial, int& hour, int& minute, int& second, int& ms) noexcept;
KVLIB_API void DecodeDateTime(TDateTime serial, int& year, int& month, int& day, int& hour, int& minute, int& second,
                              int& ms) noexcept;
// 1 = Sunday .. 7 = Saturday.
KVLIB_API int DayOfWeek(TDateTime serial) noexcept;

KVLIB_API void DateTimeToSystemTime(TDateTime serial, SYSTEMTIME& out) noexcept;
// Raises EDateTimeError for an invalid date or time in the record.
KVLIB_API TDateTime SystemTimeToDateTime(const SYSTEMTIME& time);

// From the local clock.
KVLIB_API TDateTime Date();
KVLIB_API TDateTime Time();
KVLIB_API TDateTime Now();

// Separators, formats and names of a locale. Single-byte fields hold one
// Windows-1252 character (0 when not set).
struct KVLIB_API CFormatSettings {
  char CurrencyFormat = 0;
  char NegCurrFormat = 0;
  char ThousandSeparator = 0;
  char DecimalSeparator = 0;
  char CurrencyDecimals = 0;
  char DateSeparator = 0;
  char TimeSeparator = 0;
  char ListSeparator = 0;
  CStr CurrencyString;
  CStr ShortDateFormat;
  CStr LongDateFormat;
  CStr TimeAMString;
  CStr TimePMString;
  CStr ShortTimeFormat;
  CStr LongTimeFormat;
  CStr ShortMonthNames[13];  // 1..12 used
  CStr LongMonthNames[13];
  CStr ShortDayNames[8];     // 1..7 used, 1 = Sunday
  CStr LongDayNames[8];
  uint16_t TwoDigitYearCenturyWindow = 0;
};

// The library's two records, constructed empty at load; nothing in the
// system fills or reads them.
KVLIB_API CFormatSettings& DefaultFormatSettings();
KVLIB_API CFormatSettings& LocaleFormatSettings();

// Fills settings for a Windows locale id. This platform has no Windows
// locale data, so every item takes its default (US English: "Jan".."Dec",
// "." decimals, "," thousands, "m/d/yy", 12-hour clock "h:mm AMPM").
KVLIB_API void GetLocaleFormatSettings(uint32_t locale, CFormatSettings& settings);

// value with exactly `decimals` digits after the settings' decimal separator
// ('.' when it is not set), rounded half away from zero on the value's 18
// significant digits; "-" before a negative value that does not round to
// zero. decimals is limited to 0..30; with 0 no separator is written.
KVLIB_API CStr FloatToStrFixed(double value, int decimals, const CFormatSettings& settings);

}  // namespace kvlib
