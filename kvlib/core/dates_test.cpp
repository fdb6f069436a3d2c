/*
 * Checks the date arithmetic against known serials, a second calendar algorithm and the C library,
 * then the clock functions, the default settings and the fixed-decimal formatter. Encoding is
 * tested on its own before decoding is fed with its results, so a failure in the first tests can
 * explain later ones. Refused input is checked by exception message as well as by the untouched
 * output.
 */
#include "kvlib/core/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "kvlib/core/errors.h"

namespace kvlib {
namespace {

// Runs f and returns the message of the EDateTimeError it raises, or a fixed text when it raises
// none, so one comparison checks both. Another kind of exception passes through and fails the
// test.
template <class F>
std::string DateErrorOf(F f) {
  try {
    f();
  } catch (const EDateTimeError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Serial of a civil date from the count of days since 1970-01-01 (Howard
// Hinnant's days_from_civil), independent of the library's arithmetic.
int DaysFromCivil(int y, int m, int d) {
  // January and February count to the year before, so a year starts in March and the leap day
  // comes last, where it does not shift the other months.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
constexpr int kSerialOf1970 = 25569;

TEST(Dates, EncodeKnownDates) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {{1899, 12, 30, 0}, {2000, 1, 1, 36526}, {2000, 2, 29, 36585}, {1, 1, 1, -693593},
               {9999, 12, 31, 2958465}, {1899, 12, 29, -1}, {1970, 1, 1, 25569}};
  for (const Case& c : cases) EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
}

TEST(Dates, EncodeAgreesWithAnIndependentCalendar) {
  // The years take in both ends of the range and century years with and without a leap day (400
  // and 2000 against 1900 and 2100). Days up to 28 exist in each month.
  for (int y : {1, 4, 100, 400, 1582, 1900, 1999, 2000, 2024, 2100, 9999})
    for (int m = 1; m <= 12; ++m)
      for (int d : {1, 15, 28}) {
        EXPECT_EQ(EncodeDate(y, m, d), DaysFromCivil(y, m, d) + kSerialOf1970);
        int yy, mm, dd;
        // Before 1899-12-30 the time counts away from zero as well.
        const double date = EncodeDate(y, m, d);
        DecodeDate(date >= 0 ? date + 0.75 : date - 0.75, yy, mm, dd);
        EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
      }
}

TEST(Dates, InvalidPartsAreRefused) {
  struct Case {
    int y, m, d;
  } invalid[] = {{1900, 2, 29}, {2001, 2, 29}, {0, 1, 1}, {10000, 1, 1}, {2000, 13, 1}, {2000, 0, 1},
                 {2000, 4, 31}, {2000, 1, 0}};
  for (const Case& c : invalid) {
    // A marker value: finding it again proves that a refused date leaves out alone.
    double out = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out));
    EXPECT_EQ(out, 123);
    EXPECT_EQ(DateErrorOf([&] { EncodeDate(c.y, c.m, c.d); }), "EncodeDate: Error encoding date.");
  }
  EXPECT_EQ(DateErrorOf([] { EncodeTime(24, 0, 0, 0); }), "EncodeTime: Error encoding time.");
  EXPECT_EQ(DateErrorOf([] { EncodeTime(0, 60, 0, 0); }), "EncodeTime: Error encoding time.");
  EXPECT_EQ(DateErrorOf([] { EncodeTime(0, 0, 0, 1000); }), "EncodeTime: Error encoding time.");
  EXPECT_EQ(DateErrorOf([] { EncodeTime(-1, 0, 0, 0); }), "EncodeTime: Error encoding time.");
  // The combined form reports its own message, whichever half is at fault.
  EXPECT_EQ(DateErrorOf([] { EncodeDateTime(2000, 1, 1, 25, 0, 0, 0); }),
            "EncodeDateTime: Error encoding date and time.");
  EXPECT_EQ(DateErrorOf([] { EncodeDateTime(1900, 2, 29, 1, 0, 0, 0); }),
            "EncodeDateTime: Error encoding date and time.");
}

TEST(Dates, TimesOfDay) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 6, 0, 0, 0), 36526.25);
  // Adding 40000 to a time costs some low bits of the fraction; rounding to the millisecond brings
  // back 7:08:09.010. The fields are packed into one number so that a single comparison covers all
  // four.
  struct Case {
    double serial;
    int h, mi, s, ms;
  } cases[] = {{36526.75, 18, 0, 0, 0}, {0.5, 12, 0, 0, 0}, {-1.5, 12, 0, 0, 0},
               {EncodeTime(23, 59, 59, 999), 23, 59, 59, 999}, {EncodeTime(7, 8, 9, 10) + 40000, 7, 8, 9, 10}};
  for (const Case& c : cases) {
    int h, mi, s, ms;
    DecodeTime(c.serial, h, mi, s, ms);
    EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, c.h * 10000000 + c.mi * 100000 + c.s * 1000 + c.ms)
        << c.serial;
  }
}

TEST(Dates, DecodeFullyGivesWeekdayAndLeapYear) {
  int y, m, d, w;
  EXPECT_TRUE(DecodeDateFully(36526.75, y, m, d, w));
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(DayOfWeek(36526.75), 7);  // Saturday
  // The date is valid, so false here means a common year, not a refusal.
  EXPECT_FALSE(DecodeDateFully(EncodeDate(2023, 3, 1), y, m, d, w));
  EXPECT_EQ(w, 4);  // Wednesday
  // Before year 1, after 9999 and not finite: zeros.
  for (double serial : {-693594.0, -1e12, 2958466.0, std::nan(""), HUGE_VAL}) {
    // Starts from non-zero values, so that the zeros must come from the call. -693594 and 2958466
    // lie one day outside either end of the calendar.
    y = m = d = w = 5;
    EXPECT_FALSE(DecodeDateFully(serial, y, m, d, w));
    EXPECT_EQ(y + m + d + w, 0) << serial;
  }
}

TEST(Dates, WeekdaysAgreeWithTheCLibrary) {
  // Fourteen days from 20 February 2024 run across the leap day into March. mktime accepts day 33
  // of February, normalizes it and fills tm_wday; noon keeps clock changes from moving the date.
  for (int offset = 0; offset < 14; ++offset) {
    const double serial = EncodeDate(2024, 2, 20) + offset;
    std::tm t = {};
    t.tm_year = 124;
    t.tm_mon = 1;
    t.tm_mday = 20 + offset;
    t.tm_hour = 12;
    std::mktime(&t);
    EXPECT_EQ(DayOfWeek(serial), t.tm_wday + 1);
  }
}

TEST(Dates, SystemTimeBothWays) {
  // The day of week is given as Sunday although the date was a Friday, and the conversion ignores
  // it.
  SYSTEMTIME st = {1899, 12, 0, 29, 12, 0, 0, 0};
  EXPECT_EQ(SystemTimeToDateTime(st), -1.5);
  SYSTEMTIME back;
  DateTimeToSystemTime(EncodeDateTime(2021, 7, 4, 13, 14, 15, 16), back);
  EXPECT_EQ(back.wYear, 2021);
  EXPECT_EQ(back.wMonth, 7);
  EXPECT_EQ(back.wDay, 4);
  EXPECT_EQ(back.wDayOfWeek, 0);  // Sunday
  EXPECT_EQ(back.wHour, 13);
  EXPECT_EQ(back.wMinute, 14);
  EXPECT_EQ(back.wSecond, 15);
  EXPECT_EQ(back.wMilliseconds, 16);
  EXPECT_EQ(SystemTimeToDateTime(back), EncodeDateTime(2021, 7, 4, 13, 14, 15, 16));
  SYSTEMTIME bad = {2021, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(DateErrorOf([&] { SystemTimeToDateTime(bad); }), "EncodeDate: Error encoding date.");
}

TEST(Dates, ClockReadsAreConsistent) {
  // Read again when midnight falls between the reads.
  double before, now, after;
  std::time_t t;
  do {
    before = Date();
    t = std::time(nullptr);
    now = Now();
    after = Date();
  } while (before != after);
  EXPECT_EQ(std::floor(now), before);
  // The local wall clock counted from 30 December 1899 (25569 days before
  // the Unix epoch), from the C library.
  std::tm local{};
  ASSERT_NE(localtime_r(&t, &local), nullptr);
  const double expected = 25569.0 + static_cast<double>(t + local.tm_gmtoff) / 86400.0;
  // The C library's clock was read separately and in whole seconds, so five seconds of difference
  // are allowed.
  EXPECT_NEAR(now, expected, 5.0 / 86400);
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

TEST(Dates, TimesNextToMidnightCarryIntoTheNextDay) {
  struct Case {
    double Serial;
    int Year, Month, Day;
  } cases[] = {
      {0.99999999999, 1899, 12, 31},   // 30 Dec 1899 + 1 day - 0.9 us
      {36526.9999999999, 2000, 1, 2},  // 1 Jan 2000, 8.6 us to midnight
      {-1.99999999999, 1899, 12, 28},  // before the epoch the day counts down
  };
  // 0.99999999999 of a day is 86399999.999 ms and rounds to a full day, so the time becomes 0 and
  // the date moves on. For -1.99999999999 the day goes from -1 to -2, 28 December 1899.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Serial);
    int y, m, d, h, mi, s, ms;
    DecodeDateTime(c.Serial, y, m, d, h, mi, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s, ms}), std::vector<int>({c.Year, c.Month, c.Day, 0, 0, 0, 0}));
    SYSTEMTIME st;
    DateTimeToSystemTime(c.Serial, st);
    EXPECT_EQ(SystemTimeToDateTime(st), EncodeDate(c.Year, c.Month, c.Day));
  }
}

TEST(FixedFormat, DecimalsAndSeparator) {
  CFormatSettings dot;
  GetLocaleFormatSettings(1033, dot);
  // Only the decimal separator is set, which is the one field the formatter reads.
  CFormatSettings comma;
  comma.DecimalSeparator = ',';
  // 0.996 carries through both nines into a new leading digit, and 0.006 keeps no digit at all
  // before it rounds up to 0.01. 2.5 gives 3 because halves go away from zero, not to the even
  // digit.
  struct Case {
    double value;
    int decimals;
    const CFormatSettings* settings;
    const char* text;
  } cases[] = {
      {12.5, 2, &dot, "12.50"},   {0.05, 2, &dot, "0.05"},     {-3.5, 1, &dot, "-3.5"},
      {12.5, 2, &comma, "12,50"}, {0.001, 2, &dot, "0.00"},    {0.006, 2, &dot, "0.01"},
      {0.996, 2, &dot, "1.00"},   {999.95, 1, &dot, "1000.0"}, {2.5, 0, &dot, "3"},
      {-0.001, 2, &dot, "0.00"},  {1234567.125, 2, &dot, "1234567.13"}, {0.000123, 6, &dot, "0.000123"},
      {0, 3, &dot, "0.000"},      {5, 2, &comma, "5,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrFixed(c.value, c.decimals, *c.settings).ToString(), c.text) << c.value;
  EXPECT_EQ(FloatToStrFixed(1.5, 1, DefaultFormatSettings()).ToString(), "1.5");  // empty record: '.'
}

TEST(FormatSettings, DefaultsOfThePlatform) {
  CFormatSettings s;
  GetLocaleFormatSettings(0, s);
  EXPECT_EQ(s.ShortMonthNames[1].ToString(), "Jan");
  EXPECT_EQ(s.LongMonthNames[12].ToString(), "December");
  EXPECT_EQ(s.ShortDayNames[1].ToString(), "Sun");
  EXPECT_EQ(s.LongDayNames[7].ToString(), "Saturday");
  EXPECT_EQ(s.ShortDateFormat.ToString(), "m/d/yy");
  EXPECT_EQ(s.LongTimeFormat.ToString(), "h:mm:ss AMPM");
  EXPECT_EQ(s.TwoDigitYearCenturyWindow, 50);
  // Filling s must leave the library's shared record as it was.
  EXPECT_EQ(LocaleFormatSettings().DecimalSeparator, 0);  // constructed empty
}

}  // namespace
}  // namespace kvlib
