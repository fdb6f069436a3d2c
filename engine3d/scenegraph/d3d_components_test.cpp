// Culling, level of detail and the transparent order of render
// components, on a scene with a recording device.
#include "engine3d/scenegraph/d3d_components.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/scenegraph/scenegraph_testing.h"
#include "engine3d/scenegraph/scenes.h"

namespace {

// Runs render components through whole frames and checks their view bits, draw counts, detail
// levels and bounds. Add creates a drawable owned by the scene, so TearDown frees whatever a test
// has not deleted itself. Frame simulates before it renders, because the render walk reads the
// view bits that the simulate walk decides. A drawable takes its matrices from its render parent,
// so centres passed to Add are in the space of the nearest frame, even below another drawable.
class RenderComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    FScene = new TScene(nullptr);
    // Without a device UpdateVisibility leaves every managed component out of view, so this has to
    // precede the first Frame.
    FScene->SetDirect3D(FakeDirect3D());
    FScene->StartSimulationTree(FInfo);
  }
  void TearDown() override { delete FScene; }

  TTestDrawable* Add(TD3DComponent* Parent, const TCoord3DDbl& Centre, double Half, uint8_t Flags) {
    auto* d = new TTestDrawable(FScene);
    // Geometry and flags are set before the parent, so the insertion already passes the right pass
    // flags up.
    d->Setup(Centre, Half, Flags);
    d->SetParent(Parent ? Parent : FScene);
    return d;
  }
  void Frame() {
    FScene->PreSimulateTree();
    FScene->SimulateTree(FInfo);
    FScene->Render();
  }

  TRecordingSceneDevice FDevice;
  TSimInfo FInfo{};
  TScene* FScene = nullptr;
};

// Distance from the camera (at the origin) to the bounding sphere of a box
// of half-size h centred at distance c on the x axis.
float SphereDistance(double c, double h) { return static_cast<float>(c - std::sqrt(3.0) * h); }

TEST_F(RenderComponents, CullingByFrustumViewDistanceAndSize) {
  struct Case {
    const char* what;
    double centreX, half, planeX;
    float far;
    bool inView, drawn;
    float size;
  };
  // 500 - 1.732 = 498.268, so a median edge of 2 projects to 2000 / 498.268, about 4.01 pixels.
  // The box spans x from 499 to 501, hence the planes at 501 and 502. In the capped case the
  // distance is only 0.268, which would give some 7460 pixels.
  const float d500 = SphereDistance(500, 1);
  const Case cases[] = {
      {"in view", 500, 1, -1e9, 10000, true, true, 1000 * 2 / d500},
      {"behind the frustum plane", 500, 1, 502, 10000, false, false, 0},
      {"one corner inside the plane", 500, 1, 501, 10000, true, true, 1000 * 2 / d500},
      {"exactly at the view distance", 500, 1, -1e9, d500, false, false, 0},
      {"just inside the view distance", 500, 1, -1e9, std::nextafter(d500, 1e9f), true, true, 1000 * 2 / d500},
      {"smaller than half a pixel", 5000, 0.001, -1e9, 10000, false, false, 0},
      {"camera inside the sphere", 0.5, 1, -1e9, 10000, true, true, 2048},
      {"capped at full size", 2, 1, -1e9, 10000, true, true, 2048},
  };
  for (const Case& c : cases) {
    FDevice.PlaneX = c.planeX;
    FDevice.Far = c.far;
    TTestDrawable* d = Add(nullptr, {c.centreX, 0, 0}, c.half, rfOpaque | rfManaged);
    Frame();
    EXPECT_EQ(d->InView(), c.inView) << c.what;
    EXPECT_EQ(d->Drawn(), c.drawn) << c.what;
    EXPECT_EQ(d->OpaqueDraws, c.drawn ? 1 : 0) << c.what;
    if (c.inView) {
      EXPECT_FLOAT_EQ(d->ProjectedSize(), c.size) << c.what;
    }
    // Takes the drawable out of the scene so that the next case runs with its own only.
    delete d;
  }
}

TEST_F(RenderComponents, SmallOwnGeometryWithLargerChildrenIsInViewButNotDrawn) {
  // Own size 1000 × 0.4 / 999.65 ≈ 0.4 pixel, the subtree's 3 pixels.
  TTestDrawable* parent = Add(nullptr, {1000, 0, 0}, 0.2, rfOpaque | rfManaged);
  TTestDrawable* child = Add(parent, {1000, 0, 0}, 1.5, rfOpaque | rfManaged);
  Frame();
  EXPECT_TRUE(parent->InView());
  EXPECT_FALSE(parent->Drawn());
  // The reported size combines the child's radius of 3 with the distance to the parent's own
  // sphere.
  EXPECT_FLOAT_EQ(parent->ProjectedSize(), 1000 * 3 / SphereDistance(1000, 0.2));
  EXPECT_EQ(parent->OpaqueDraws, 0);
  EXPECT_TRUE(child->Drawn());
  EXPECT_EQ(child->OpaqueDraws, 1);
}

TEST_F(RenderComponents, HiddenOrCulledParentHidesItsChildren) {
  TTestDrawable* parent = Add(nullptr, {100, 0, 0}, 1, rfOpaque | rfManaged);
  TTestDrawable* child = Add(parent, {100, 0, 0}, 1, rfOpaque | rfManaged);
  parent->SetVisible(false);
  Frame();
  EXPECT_FALSE(child->InView());
  EXPECT_EQ(child->OpaqueDraws + parent->OpaqueDraws, 0);
  parent->SetVisible(true);
  // Showing the parent does not touch the child's view bits; they are decided again only in the
  // next simulate walk.
  Frame();
  EXPECT_EQ(child->OpaqueDraws, 1);
}

TEST_F(RenderComponents, UnmanagedComponentIsAlwaysInView) {
  // A plane and view distance that would cull any managed component placed here, so being in view
  // can only come from the missing rfManaged.
  FDevice.PlaneX = 1e9;
  FDevice.Far = 1;
  TTestDrawable* d = Add(nullptr, {500, 0, 0}, 1, rfTransparent);
  Frame();
  EXPECT_TRUE(d->InView());
  EXPECT_TRUE(d->Drawn());
  EXPECT_EQ(d->ProjectedSize(), 2048.0f);
  EXPECT_EQ(d->TransparentDraws, 1);
}

TEST_F(RenderComponents, LevelOfDetailFollowsProjectedSize) {
  struct Case {
    double distance;
    int32_t lod;
  };
  // Own radius 2 m; 1000 × 2 / d pixels against the thresholds 100, 10.
  const Case cases[] = {{10, 0}, {19, 0}, {25, 1}, {150, 1}, {250, 2}, {30, 1}, {5, 0}};
  TTestDrawable* d = Add(nullptr, {10, 0, 0}, 1, rfOpaque | rfManaged);
  d->LODSizes = {100, 10};
  int changes = 0;
  int32_t last = d->LOD();
  for (const Case& c : cases) {
    // The added root of 3 cancels the bounding radius of the box, so the camera distance is
    // exactly c.distance. At 19 the size is 105 pixels (level 0), at 25 it is 80 (level 1), at 250
    // it is 8 (level 2).
    d->Setup({c.distance + std::sqrt(3.0), 0, 0}, 1, rfOpaque | rfManaged);
    Frame();
    EXPECT_EQ(d->LOD(), c.lod) << c.distance;
    if (c.lod != last) ++changes;
    last = c.lod;
  }
  // SetLOD ignores an unchanged index, so the seven frames give four changes: 0 to 1, 1 to 2, 2 to
  // 1 and 1 to 0.
  EXPECT_EQ(d->LODChanges, changes);
}

TEST_F(RenderComponents, TransparentPartsSortByKeyThenDepth) {
  // The camera looks along its z axis: depth is world z here.
  TTestDrawable* a = Add(nullptr, {0, 0, 10}, 1, rfTransparent | rfManaged);
  TTestDrawable* b = Add(nullptr, {0, 0, 30}, 1, rfTransparent | rfManaged);
  TTestDrawable* water = Add(nullptr, {0, 0, 5}, 1, rfTransparent | rfManaged);
  TTestDrawable* wind = Add(nullptr, {0, 0, 50}, 1, rfTransparent | rfManaged);
  TTestDrawable* a2 = Add(nullptr, {0, 0, 10}, 1, rfTransparent | rfManaged);
  // By depth alone water would come first in the list and wind last; the keys reverse both.
  water->SetSortKey(99);
  wind->SetSortKey(-1);
  Frame();
  const TFastList& list = FScene->TransparencyList();
  ASSERT_EQ(list.Count(), 5);
  // Drawn from the last entry: the highest key first, then the farthest;
  // of two equal entries the later-collected one is drawn last.
  const TD3DComponent* expected[] = {wind, a2, a, b, water};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(b->Depth(), 30);
}

TEST_F(RenderComponents, SubtreeFlagsFollowInsertionAndRemoval) {
  auto* frame = new TD3DFrame(FScene);
  frame->SetParent(FScene);
  auto* inner = new TD3DFrame(FScene);
  inner->SetParent(frame);
  EXPECT_EQ(frame->SubtreeFlags(), 0);
  TTestDrawable* glass = Add(inner, {0, 0, 0}, 1, rfTransparent | rfManaged);
  TTestDrawable* hull = Add(frame, {0, 0, 0}, 1, rfOpaque | rfManaged);
  EXPECT_EQ(inner->SubtreeFlags(), rfTransparent);
  EXPECT_EQ(frame->SubtreeFlags(), rfOpaque | rfTransparent);
  EXPECT_EQ(FScene->SubtreeFlags(), rfOpaque | rfTransparent);
  // Deleting a component must also withdraw its flags along the whole chain of parents.
  delete glass;
  EXPECT_EQ(inner->SubtreeFlags(), 0);
  EXPECT_EQ(frame->SubtreeFlags(), rfOpaque);
  EXPECT_EQ(FScene->SubtreeFlags(), rfOpaque);
  // The hull stays in the tree but has no pass left, so the change has to climb to the scene
  // without any removal.
  hull->SetRenderFlags(rfManaged);
  EXPECT_EQ(FScene->SubtreeFlags(), 0);
}

TEST_F(RenderComponents, FrameBoxUnitesVisualsAndChildFrames) {
  auto* frame = new TD3DFrame(FScene);
  frame->SetParent(FScene);
  auto* child = new TD3DFrame(FScene);
  child->SetParent(frame);
  child->SetPosition({10, 0, 0});
  Add(frame, {0, 0, 0}, 1, rfOpaque | rfManaged);
  Add(child, {0, 0, 0}, 2, rfOpaque | rfManaged);
  // The child's box of half size 2 at x = 10 spans 8 to 12 and joins the frame's own -1 to 1,
  // giving -1 to 12. The reference points into the frame's cache, so its values are read before
  // the child moves.
  const TBox3DDbl& box = frame->GetBoxCached();
  EXPECT_DOUBLE_EQ(box.Min.x, -1);
  EXPECT_DOUBLE_EQ(box.Max.x, 12);
  EXPECT_DOUBLE_EQ(box.Min.y, -2);
  EXPECT_DOUBLE_EQ(box.Max.z, 2);
  // Moving the child marks the parent's box dirty.
  child->SetPosition({20, 0, 0});
  EXPECT_DOUBLE_EQ(frame->GetBoxCached().Max.x, 22);
  // The world corners follow a moved parent.
  frame->SetPosition({0, 5, 0});
  // The lower y of the child's box is -2, and the parent's shift of 5 makes it 3.
  EXPECT_DOUBLE_EQ(child->GetWorldCornersCached()[0].y, 3);
}

TEST_F(RenderComponents, VisibleChangesCallShownAndHiddenOnlyOnChange) {
  struct TCounting : TTestDrawable {
    using TTestDrawable::TTestDrawable;
    int shown = 0, hidden = 0;
    void Shown() override { ++shown; }
    void Hidden() override { ++hidden; }
  } d(nullptr);
  // A new component is already visible, so this call must not reach either hook.
  d.SetVisible(true);
  EXPECT_EQ(d.shown + d.hidden, 0);
  d.SetVisible(false);
  d.SetVisible(false);
  d.SetVisible(true);
  EXPECT_EQ(d.hidden, 1);
  EXPECT_EQ(d.shown, 1);
}

TEST_F(RenderComponents, PickedFacesKeepTheNearestOrEveryHit) {
  TFastList* hits = nullptr;
  // 5 is stored, 3 replaces it, 9 is farther and dropped, and 20 lies outside the range from 0 to
  // 10. The second loop keeps 5, 3 and 9.
  for (float t : {5.0f, 3.0f, 9.0f, 20.0f}) AddPickedFace(hits, true, 0, 10, 0, 0, nullptr, t, 1);
  ASSERT_EQ(hits->Count(), 1);
  EXPECT_EQ(hits->Get<TPickedFace>(0)->Distance, 3.0f);
  ListFreeAll(hits);
  for (float t : {5.0f, 3.0f, 9.0f, 20.0f}) AddPickedFace(hits, false, 0, 10, 0, 0, nullptr, t, 1);
  EXPECT_EQ(hits->Count(), 3);
  ListFreeAll(hits);
}

}  // namespace
