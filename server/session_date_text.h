// The date-time text of session files: "m/d/yyyy hh:nn:ss" in the
// invariant format, the time left out at exactly midnight.
#pragma once

#include <string>

// TDateTime: days since 1899-12-30 00:00.
std::string SessionDateTimeToStr(double dateTime);
// Accepts "m/d/yyyy" optionally followed by a blank and "h:nn" or
// "h:nn:ss". Raises EConvertError "'<text>' is not a valid date and time".
double SessionStrToDateTime(const std::string& text);
// The computer's local date and time now.
double SessionLocalNow();
