// One start-up call that makes every streamable class of the scene graph
// known by name, so that object files and component streams can create
// frames, scenes, cameras, collision spheres, visuals, lights, animation
// and object frames and camera trackers.
//
// Programs call it once at start-up, next to RegisterEngineFileFormats();
// repeated calls do nothing more.
#pragma once

void RegisterSceneGraphClasses();
