// The text form of component streams, and conversion to and from the
// binary form:
//
//   object Boat1: TBoat
//     Mass = 1200.5
//     Caption = 'Nine o''clock' + #13#10 + 'tide'
//     Options = [boFloating, boTowed]
//     Position = (
//       1.5s
//       0s
//       -2s)
//     Font.Height = 12
//     Data = {
//       0A0B0C}
//     Periods = <
//       item
//         Period = 2.5s
//       end>
//     object Hull: THull
//     end
//   end
//
// Keywords ("object", "inherited", "inline", "end", "item") and the names
// True, False, nil and Null are matched ignoring case. A number with '.',
// or an exponent is an Extended; the suffixes s, c and d make it a Single,
// a Currency or a Date. Strings are quoted parts ('' for a quote) and
// #codes (0..255) written together, joined by '+' across blanks and lines.
// Lines end in CR LF when written; any line end is read.
#pragma once

#include <string>

#include "platform/core/classes.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"

// A syntax error in object text: "<what> on line <n>".
KV_EXCEPTION(EParserError, EConvertError)

// Converts exactly one object (with its nested objects) from Input's
// position into a binary component stream ("TPF0") appended to Output.
// Input is left after the object's final "end" and the blanks that follow
// it, at the first byte of whatever comes next.
void ObjectTextToBinary(TStream& Input, TStream& Output);
// Converts one binary component stream from Input's position to text
// (2 spaces a level, strings folded at 64 characters, binary data 32 bytes
// a line); Input is left right after the component.
void ObjectBinaryToText(TStream& Input, TStream& Output);

// The component and its children as object text.
std::string ComponentToText(TComponent* Component);
// Reads one object from the text at Input's position into Instance (or a
// new instance of its class when null), as ReadComponent does for a
// binary stream.
TComponent* ReadComponentFromText(TStream& Input, TComponent* Instance);
TComponent* ReadComponentFromText(const std::string& Text, TComponent* Instance);
