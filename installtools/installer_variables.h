// Reading and setting the setup program's variables in its call record.
#pragma once

#include <string>
#include <string_view>

#include "installtools/install_record.h"

namespace installtools {

// The value of %name%, or an empty text when there is none. Names are
// compared exactly (case matters).
std::string GetInstallerVariable(const TInstallRecord& record, std::string_view name);

// Overwrites the value of %name%, or appends the variable when the record's
// capacity allows. Texts longer than their slot are truncated. False when
// the variable could not be stored.
bool SetInstallerVariable(TInstallRecord& record, std::string_view name, std::string_view value);

}  // namespace installtools
