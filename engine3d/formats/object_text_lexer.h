// The lexical layer of object text: the bodies of buoy, 3D object and
// scenery files and the text header of object files.
//
// Every reader works on one cursor P into a zero-terminated text held by
// the caller and moves it past what it read; unless said otherwise a value
// reader also skips the blanks (codes 1..32) after its value. All raise
// ERTTIError with the system's exact messages; none reads past the
// terminating zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/exceptions.h"
#include "platform/core/numbers.h"

KV_EXCEPTION(ERTTIError, Exception)

class TSingleList;

// "object" in exactly this case, followed by the end of the text, TAB,
// LF, CR or a blank. Consumes nothing.
bool IsObjectKeyword(const char* P) noexcept;
// "end" in exactly this case, followed by the end, TAB, LF, CR, a blank or
// ">"; when so, consumes it and the blanks after it.
bool IsEndKeyword(const char*& P) noexcept;
// The character C, else `"C" expected`; consumes it and nothing more.
void ExpectChar(const char*& P, char C);
// An identifier equal to Word ignoring case, else `"Word" expected`; then
// the blanks after it.
void ExpectWord(const char*& P, std::string_view Word);
// An identifier and its "." groups (blanks allowed around the dots) up to
// "=", which is consumed with the blanks after it. Returns the dotted name
// without blanks ("HeightColors.Items").
std::string ReadPropertyName(const char*& P);
// Skips blanks; true when any were skipped.
bool SkipTextBlanks(const char*& P) noexcept;

// Decimal with optional sign, or "$" and hexadecimal digits.
int64_t ReadIntegerValue(const char*& P);
// A number in the invariant format.
Extended ReadNumberValue(const char*& P);
// A number immediately followed by the letter s; "Single out of range" for
// one that a 32-bit float cannot hold (it is not read as infinity).
float ReadSingleValue(const char*& P);
// "(" then Count singles separated by blanks, then ")".
void ReadSingleTuple(const char*& P, int Count, float* Values);
bool ReadBooleanValue(const char*& P);
// Quoted parts ('' for a quote) and #codes written together; "+" joins
// further groups across blanks and line breaks.
std::string ReadStringValue(const char*& P);
// A colour identifier (clRed, clBtnFace, ...; ignoring case) or an integer;
// 32-bit colours $00BBGGRR, system colours $FF0000nn.
uint32_t ReadColorValue(const char*& P);
// "[" font style names separated by "," "]": fsBold 1, fsItalic 2,
// fsUnderline 4, fsStrikeOut 8.
uint32_t ReadFontStyles(const char*& P);
// cpGeographic 3, cpUTM 2, cpRD 7, cpScene 5.
int ReadCoordSystem(const char*& P);
// The ordinal 0 (tzDST) .. 52 (tzNZST) of a time zone identifier.
int ReadTimeZone(const char*& P);
// "{" pairs of hexadecimal digits "}"; blanks and line breaks may stand
// between pairs. Returns the bytes.
std::string ReadBinaryData(const char*& P);
// "(" count "(" count singles ")" ")" as a new list owned by the caller.
TSingleList* ReadSingleListValue(const char*& P);

// The names of the time zones in ordinal order (53 entries).
extern const char* const kTimeZoneNames[53];
