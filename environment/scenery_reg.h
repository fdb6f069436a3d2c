// TSceneryReg: the scenery kind of the registered-content catalogue. It
// names the registry subkey ("Sceneries") and the file that marks a
// scenery folder ("scenery.scn"), and reads a scenery's identity from that
// file's header.
#pragma once

#include <memory>
#include <string>

#include "foundation/registry_settings.h"

class TSceneryReg : public TObjectReg {
  KV_CLASS(TSceneryReg, TObjectReg)
 public:
  // Without Load the catalogue starts empty; the factory loads it.
  explicit TSceneryReg(bool Load = true);

  std::string GetFileName() override { return "scenery.scn"; }
  std::string GetRegistryKey() override { return "Sceneries"; }
  // False (never an exception) when the folder holds no readable scenery
  // file; Description is the current language's, else the first present.
  bool ReadObjectFile(const std::string& Folder, TGUID& GUID, uint32_t& Version, TDateTime& Date,
                      std::string& Description) override;
};

// Installs the scenery catalogue's factory with the installed-content
// lists (SetSceneryRegFactory). Called once at start-up by both programs.
void InstallSceneryRegistrations();
