// Bollards for the tests of the parts and aids that pick, pull and moor by
// them: a bollard with a small drawable box of its own (0.2 m wide), so
// that a visibility pass of its scene sees it where it stands.
#pragma once

#include "boat/bollards.h"
#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"

// A bollard of Scene's at At, below Parent.
inline TBollard* AddTestBollard(TScene* Scene, TDXComponent* Parent, const TCoord3DDbl& At) {
  auto* b = new TBollard(Scene);
  b->SetPosition(At);
  b->SetParent(Parent);
  auto* d = new TTestDrawable(Scene);
  d->Setup({0, 0, 0}, 0.1, rfOpaque | rfManaged);
  d->SetParent(b);
  return b;
}
