// printf-style formatting into std::string, as the runtime's Format.
//
// std::string arguments are passed as their bytes. Numbers are formatted by
// the C library in the "C" numeric locale: the window layer resets
// LC_NUMERIC after Qt has set the locale from the environment, so a decimal
// point is always a point.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace kv_detail {
template <class T>
decltype(auto) FormatArg(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return v.c_str();
  else
    return v;
}
}  // namespace kv_detail

template <class... Args>
std::string Format(const char* fmt, const Args&... args) {
  char small[256];
  int n = std::snprintf(small, sizeof small, fmt, kv_detail::FormatArg(args)...);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, kv_detail::FormatArg(args)...);
  return out;
}
