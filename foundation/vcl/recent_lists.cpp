/*
 * Keeps a combo box's recent entries in the user's registry as values named "0", "1" and so on,
 * newest first. Loading and adding share that numbering, which must have no gaps.
 */
#include "foundation/vcl/recent_lists.h"

#include "foundation/registry_settings.h"
#include "platform/core/settings_store.h"
#include "platform/vcl/combo_box.h"

void LoadRecentComboItems(TComboBox& ComboBox, const std::string& Key) {
  TStringList& items = ComboBox.Items();
  items.BeginUpdate();
  items.Clear();
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    // Values are read by name, "0" first, so the list does not depend on
    // the order in which the store enumerates them.
    if (reg.OpenKeyReadOnly(GetRegistryKeyPath(rsUserProgram, Key)))
      for (int i = 0; i < kMaxRecentItems; ++i) {
        const std::string name = std::to_string(i);
        // The first missing number ends the list.
        if (!reg.ValueExists(name)) break;
        items.Add(reg.ReadString(name));
      }
  } catch (const Exception&) {
  }
  // Also reached after a registry error, with the entries read until then kept.
  items.EndUpdate();
}

void AddRecentComboItem(TComboBox& ComboBox, const std::string& Text, const std::string& Key) {
  TStringList& items = ComboBox.Items();
  items.BeginUpdate();
  // An entry already listed moves to the top instead of appearing twice.
  if (const int present = items.IndexOf(Text); present >= 0) items.Delete(present);
  while (items.Count() > kMaxRecentItems - 1) items.Delete(items.Count() - 1);
  items.Insert(0, Text);
  items.EndUpdate();
  ComboBox.SetItemIndex(0);

  const std::string path = GetRegistryKeyPath(rsUserProgram, Key);
  TRegistry reg(HKEY_CURRENT_USER);
  // Removes the old values first, so none with a higher number outlives a shorter list.
  reg.DeleteKey(path);
  if (!reg.OpenKey(path, true)) throw ERegistryException(RegConsts::SRegCreateFailed, path.c_str());
  for (int i = items.Count() - 1; i >= 0; --i) reg.WriteString(std::to_string(i), items[i]);
}
