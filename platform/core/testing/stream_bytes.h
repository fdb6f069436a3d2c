// Binary component-stream bytes assembled by hand for the streaming tests,
// independently of TWriter, so that a reader test does not trust the
// writer it is meant to check. Values are little-endian as in the stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/filer.h"

struct TBytes {
  std::string Data;

  TBytes& Raw(std::string_view s) {
    Data.append(s);
    return *this;
  }
  TBytes& Byte(int b) {
    Data.push_back(static_cast<char>(b));
    return *this;
  }
  // A value-type tag.
  TBytes& V(TValueType t) { return Byte(static_cast<int>(t)); }
  // A short string: length byte, then the bytes.
  TBytes& Str(std::string_view s) {
    Byte(static_cast<int>(s.size()));
    return Raw(s);
  }
  template <class T>
  TBytes& Le(T v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    return Raw(std::string_view(b, sizeof v));
  }
  // A tagged 10-byte extended value.
  TBytes& Ext(Extended v) {
    uint8_t b[10];
    EncodeExtended(v, b);
    V(vaExtended);
    return Raw(std::string_view(reinterpret_cast<char*>(b), 10));
  }
  // An object header without flags: class name, then component name.
  TBytes& Object(std::string_view cls, std::string_view name) { return Str(cls).Str(name); }
};
