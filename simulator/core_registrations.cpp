/*
 * Runs the registration steps in one fixed sequence, guarded by a function-local static.
 */
#include "simulator/core_registrations.h"

#include "boat/boats.h"
#include "engine3d/formats/file_formats.h"
#include "engine3d/formats/object_files.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "environment/floating_objects.h"
#include "environment/geodetics.h"
#include "environment/scenery.h"
#include "environment/scenery_reg.h"

void RegisterSimulatorCoreClasses() {
  // The initialiser runs on the first call while concurrent callers wait; if a step throws, the
  // next call starts again from GeodeticsInit.
  static const bool once = [] {
    GeodeticsInit();
    RegisterObjectFileFormats();
    RegisterEngineFileFormats();
    RegisterCameraTrackerClasses();
    RegisterSceneryClasses();
    RegisterFloatingObjectClasses();
    InstallSceneryRegistrations();
    RegisterBoatClasses();
    return true;
  }();
  (void)once;
}
