// Installed-content fixtures of the simulator's tests: boat and scenery
// files that hold "<braced GUID>|<name>" in place of an object file header,
// read by a header reader the tests install, and the GUIDs they use.
#pragma once

#include <string>

#include "foundation/installed_content.h"
#include "foundation/lang.h"
#include "foundation/text_conversions.h"
#include "platform/core/streams.h"

inline void FakeHeaderReader(TStream& Stream, TGUID& GUID, uint32_t& Version, TLangText& Desc) {
  std::string text(static_cast<size_t>(Stream.Size()), '\0');
  if (!text.empty()) Stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  const size_t bar = text.find('|');
  if (bar == std::string::npos) throw EStreamError("RTTIReadHeader: Unknown file type.");
  StrToGUID(text.substr(0, bar), GUID);
  Version = 1;
  Desc = TLangText();
  Desc.Texts[0] = text.substr(bar + 1);
}

inline constexpr const char* Motorboat = "{11111111-0000-0000-0000-000000000001}";
inline constexpr const char* Sailboat = "{11111111-0000-0000-0000-000000000002}";
inline constexpr const char* Unknown = "{99999999-0000-0000-0000-000000000009}";
inline constexpr const char* Bay = "{22222222-0000-0000-0000-000000000001}";
inline constexpr const char* Zero = "{00000000-0000-0000-0000-000000000000}";
