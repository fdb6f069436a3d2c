// Hash and equality for hashed tables of names whose letter case is
// ignored the way AnsiSameText ignores it (Windows-1252 letters), so that
// a table lookup means what a case-insensitive scan of a list would mean.
// Both take string views, so a lookup needs no copy of the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/core/text.h"

struct TAnsiTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view Text) const noexcept {
    // FNV-1a over the folded bytes: equal texts fold to equal bytes.
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : Text) h = (h ^ static_cast<unsigned char>(AnsiLowerChar(c))) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

struct TAnsiTextEqual {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return AnsiSameText(A, B); }
};

// The exact-text counterpart, with the same view lookups.
struct TExactTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view Text) const noexcept { return std::hash<std::string_view>{}(Text); }
};
