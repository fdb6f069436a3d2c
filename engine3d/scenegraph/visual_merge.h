// Merging visuals, and giving a visual a mesh of its own before its
// geometry is changed in place.
//
// Meshes are shared: by file or VRML node through the mesh manager, and
// between visuals that show the same mesh. Baking a placement or a scale
// into a shared mesh would move every other user of it too, and a later
// load that finds the mesh in the manager would bake it a second time, so
// the frame tree's content operations unshare first.
#pragma once

class TD3DVisual;

// True when someone besides Visual holds its mesh or the mesh manager hands
// it out to later requests.
bool IsVisualMeshShared(const TD3DVisual& Visual);
// Gives Visual a private copy of its mesh when IsVisualMeshShared; the
// visual's own appearances and settings stay.
void UnshareVisualMesh(TD3DVisual& Visual);
// Appends the geometry of Source's mesh to Target's (every LOD, appearance
// indices shifted past Target's appearances) together with copies of the
// appearances Source draws with: its mesh's, or its own list when it does
// not follow the mesh. A Target that draws with its own list first makes
// that list its mesh's and follows the mesh from then on, so that both
// visuals still look as before. Target's mesh is unshared first; Source is
// left unchanged.
void MergeVisualInto(TD3DVisual& Target, TD3DVisual& Source);
