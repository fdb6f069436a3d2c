/*
 * Ties sceneries into the installed-content lists: the installed factory makes the catalogues, and
 * a folder is identified by reading the header of its scenery file.
 */
#include "environment/scenery_reg.h"

#include "engine3d/formats/object_files.h"
#include "foundation/file_helpers.h"
#include "foundation/installed_content.h"
#include "platform/core/folders.h"
#include "platform/core/streams.h"

KV_IMPLEMENT_CLASS(TSceneryReg, TObjectReg)

TSceneryReg::TSceneryReg(bool Load) {
  if (Load) Initialize();
}

bool TSceneryReg::ReadObjectFile(const std::string& Folder, TGUID& GUID, uint32_t& Version, TDateTime& Date,
                                 std::string& Description) {
  Description.clear();
  const std::string fileName = IncludeTrailingPathDelimiter(Folder) + GetFileName();
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    // Date is set before the header is parsed, so a file with a bad header returns false with Date
    // already changed. After false only Description has a defined value: empty.
    Date = GetFileDateTime(fileName);
    std::string fileType;
    bool isText = false;
    TLangText desc;
    RTTIReadHeader(file, nullptr, fileType, isText, GUID, Version, desc);
    Description = ChooseDescription(desc);
    return true;
  } catch (const std::exception&) {
    Description.clear();
    return false;
  }
}

namespace {
std::unique_ptr<TObjectReg> MakeSceneryReg() { return std::make_unique<TSceneryReg>(); }
}  // namespace

void InstallSceneryRegistrations() { SetSceneryRegFactory(&MakeSceneryReg); }
