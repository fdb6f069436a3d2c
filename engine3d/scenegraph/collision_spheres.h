// Collision spheres: the contact geometry of frames.
//
// A frame carries any number of TCollisionSphere children. When two frames
// of a scene touch, the first overlapping pair of their spheres produces a
// contact force from a spring model: two springs in series, one per frame,
// each with the frame's stiffness (N/m). TCollisionSphereList is the list
// form used to stream the spheres with their frame.
//
// Units: metres, newtons.
#pragma once

#include <cstdint>

#include "engine3d/scenegraph/dx_components.h"
#include "foundation/dynamic_list.h"
#include "foundation/math_types.h"

class TD3DFrame;

class TCollisionSphere : public TDXComponent {
  KV_CLASS(TCollisionSphere, TDXComponent)
 public:
  explicit TCollisionSphere(TComponent* AOwner);
  ~TCollisionSphere() override;

  // Copies Centre and Radius of another sphere; the frame parent
  // recomputes its collision bounds.
  void Assign(TPersistent* Source) override;

  // Centre in the parent frame's space.
  const TCoord3DDbl& Centre() const noexcept { return FCentre; }
  // Centre in world space, refreshed by the parent frame before contact
  // tests.
  const TCoord3DDbl& WorldCentre() const noexcept { return FWorldCentre; }
  float Radius() const noexcept { return FRadius; }
  // Store a changed value and let a frame parent recompute its bounds.
  void SetCentre(const TCoord3DDbl& Value);
  void SetRadius(float Value);
  // Centre := Centre × M; the frame parent recomputes its bounds.
  void TransformCentre(const TD3DMatrixDbl& M);
  // WorldCentre := Centre × World.
  void UpdateWorldCentre(const TD3DMatrixDbl& World);
  // True when the spheres overlap (strictly: the sum of the radii exceeds
  // the distance of the world centres); then Force and Point receive the
  // force on this sphere's frame and the contact point, both in the space
  // of this sphere's parent frame. Both spheres need a frame parent.
  bool Collide(TCollisionSphere& Other, TCoord3DDbl& Force, TCoord3DDbl& Point);

  TD3DFrame* ParentFrame() const noexcept;

 private:
  void BoundsChanged();

  TCoord3DDbl FCentre{};
  TCoord3DDbl FWorldCentre{};
  float FRadius = 0;
};

// One streamed sphere: centre and radius; the world centre is neither read
// nor written by the list.
struct TCollisionSphereItem {
  TCoord3DDbl Centre;
  TCoord3DDbl WorldCentre;
  float Radius;
};

class TCollisionSphereList : public TDynamicList {
  KV_CLASS(TCollisionSphereList, TDynamicList)
 public:
  TCollisionSphereList();

  void AddSphere(const TCoord3DDbl& Centre, float Radius);
  const TCollisionSphereItem& Sphere(int32_t Index) const noexcept {
    return *static_cast<const TCollisionSphereItem*>(Item(Index));
  }
  // A new sphere component owned by Owner with the centre and radius of
  // item Index (0..Count()-1; EListError otherwise).
  TCollisionSphere* CreateSphere(int32_t Index, TComponent* Owner) const;

 protected:
  // Streamed item: a list holding a list of three Singles (the centre) and
  // one Single (the radius).
  void ReadItem(TReader& Reader, void* Item) override;
  void WriteItem(TWriter& Writer, const void* Item) override;
};

// The spring contact of two spheres A (this side) and B: N from B to A
// (the fixed (1, 0, 0) when the centres are at most 1e-6 apart),
// penetration p = rA + rB − |A − B|, force on A's frame N·k·p with the
// series stiffness k = kA·kB/(kA + kB), and the contact point
// B + N·(rB − s), s = p·kB/(kA + kB), inside B's surface by s. False (no
// contact, outputs untouched) when kA + kB is not positive.
bool ContactForce(const TCoord3DDbl& A, const TCoord3DDbl& B, TCoord3DDbl& Force, float RadiusA, float RadiusB,
                  float StiffnessA, float StiffnessB, TCoord3DDbl& Point);
