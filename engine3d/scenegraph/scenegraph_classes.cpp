/*
 * Gathers the scene graph's class registrations behind one call: four groups register through
 * their own functions, TD3DVisual directly.
 */
#include "engine3d/scenegraph/scenegraph_classes.h"

#include "engine3d/scenegraph/animation_frames.h"
#include "engine3d/scenegraph/camera_trackers.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/lights.h"
#include "engine3d/scenegraph/visuals.h"
#include "platform/core/classes.h"

void RegisterSceneGraphClasses() {
  RegisterFrameClasses();
  RegisterClasses<TD3DVisual>();
  RegisterLightClasses();
  RegisterAnimationFrameClasses();
  RegisterCameraTrackerClasses();
}
