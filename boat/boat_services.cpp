/*
 * Holds one process-wide sound factory and makes boat sounds through it; installing another
 * replaces it for later sounds only.
 */
#include "boat/boat_services.h"

#include "platform/core/folders.h"

namespace {
// Built on first call, so even another file's static initializer can install one.
TBoatSoundFactory& Factory() {
  static TBoatSoundFactory factory;
  return factory;
}
}  // namespace

void SetBoatSoundFactory(TBoatSoundFactory Value) { Factory() = std::move(Value); }

std::unique_ptr<IBoatSound> CreateBoatSound(TDirectSound* Device, const std::string& FileName, bool Looping,
                                            float MinDistance) {
  if (!Device || !Factory() || !FileExists(FileName)) return nullptr;
  return Factory()(Device, FileName, Looping, MinDistance);
}
