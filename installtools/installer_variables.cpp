/*
 * Looks up and sets the setup program's variables inside its call record. GetInstallerVariable and
 * SetInstallerVariable share FindVariable, whose slot index serves both arrays. A variable not
 * found reads as empty text, and setting it appends a new slot while there is room.
 */
#include "installtools/installer_variables.h"

#include <cstring>

namespace installtools {

namespace {

// strnlen stops at the slot's end, so a slot without a terminator is read no further than size.
std::string_view SlotText(const char* slot, uint32_t size) {
  return std::string_view(slot, strnlen(slot, size));
}

void WriteSlot(char* slot, uint32_t size, std::string_view text) {
  if (size == 0) return;
  // Leaves one byte for the terminator: "abcdef" in a slot of 4 becomes "abc".
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(slot, text.data(), n);
  slot[n] = '\0';
}

bool HasVariables(const TInstallRecord& r) {
  return r.Names && r.Values && r.Count > 0 && r.NameSlotSize > 0;
}

// Slot index of %name%, or -1.
int FindVariable(const TInstallRecord& r, std::string_view name) {
  if (!HasVariables(r)) return -1;
  std::string key = "%" + std::string(name) + "%";
  for (int32_t i = 0; i < r.Count; ++i) {
    const char* slot = r.Names + static_cast<size_t>(i) * r.NameSlotSize;
    if (SlotText(slot, r.NameSlotSize) == key) return i;
  }
  return -1;
}

}  // namespace

std::string GetInstallerVariable(const TInstallRecord& record, std::string_view name) {
  int i = FindVariable(record, name);
  if (i < 0 || record.ValueSlotSize == 0) return {};
  return std::string(
      SlotText(record.Values + static_cast<size_t>(i) * record.ValueSlotSize, record.ValueSlotSize));
}

bool SetInstallerVariable(TInstallRecord& record, std::string_view name, std::string_view value) {
  if (!record.Names || !record.Values || record.NameSlotSize == 0 || record.ValueSlotSize == 0)
    return false;
  int i = FindVariable(record, name);
  if (i < 0) {
    // A negative count is taken as no variables, so the first one appended goes to slot 0.
    int32_t count = record.Count < 0 ? 0 : record.Count;
    std::string key = "%" + std::string(name) + "%";
    // A name cut short by its slot would be a different variable.
    if (static_cast<uint32_t>(count) >= record.Capacity || key.size() >= record.NameSlotSize)
      return false;
    i = count;
    WriteSlot(record.Names + static_cast<size_t>(i) * record.NameSlotSize, record.NameSlotSize, key);
    record.Count = count + 1;
  }
  WriteSlot(record.Values + static_cast<size_t>(i) * record.ValueSlotSize, record.ValueSlotSize,
            value);
  return true;
}

}  // namespace installtools
