// Frames from VRML 97 models: the reader's node graph becomes a frame tree
// with visuals and animations.
//
// Axes: VRML is y-up, the frame tree z-up. Every vector of a Transform has
// its y and z exchanged; since that exchange mirrors space, rotation
// angles change sign (the geometry builders and the animation tracks make
// the same conversion).
#include <cmath>
#include <memory>

#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/keyframe_animations.h"
#include "engine3d/scenegraph/visual_merge.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/matrices.h"
#include "platform/core/folders.h"

namespace {

const char* const kUnknownNode = "TD3DFrame.AssignVRMLNode: Unknown VRML node.";
const char* const kTooManyNodes = "TD3DFrame.AssignVRMLNode: Too many nodes.";

bool IsClass(const TVRMLNode* Node, const TClassInfo& Info) { return Node && Node->ClassType() == &Info; }

bool IsGroupingNode(const TVRMLNode* Node) {
  return IsClass(Node, TVRMLTransform::StaticClassInfo()) || IsClass(Node, TVRMLCollision::StaticClassInfo()) ||
         IsClass(Node, TVRMLGroup::StaticClassInfo()) || IsClass(Node, TVRMLLOD::StaticClassInfo());
}

bool IsShape(const TVRMLNode* Node) { return IsClass(Node, TVRMLShape::StaticClassInfo()); }

// The nodes a grouping node holds: its children, or all levels of a LOD.
const TDynVRMLNodeArray& NodeList(const TVRMLNode& Node) {
  if (const auto* lod = DynamicCast<TVRMLLOD>(const_cast<TVRMLNode*>(&Node))) return lod->level;
  return static_cast<const TVRMLParentNode&>(Node).children;
}

void Spend(int32_t& Budget) {
  if (--Budget < 0) throw ED3DFrameError(kTooManyNodes);
}

TCoord3DDbl FromVRML(const TCoord3D& V) { return {V.x, V.z, V.y}; }

// A VRML rotation in frame axes (row vectors); false when it turns
// nothing (zero angle or zero axis).
bool RotationFromVRML(const TVRMLRotation& R, TD3DMatrixDbl& M) {
  const TCoord3DDbl axis{R.x, R.z, R.y};
  const double angle = -static_cast<double>(R.angle);
  if (angle == 0 || !std::isfinite(angle) || (axis.x == 0 && axis.y == 0 && axis.z == 0)) return false;
  RotationAxisMatrix(M, axis, std::sin(angle), std::cos(angle));
  return true;
}

bool IsZero(const TCoord3DDbl& V) { return V.x == 0 && V.y == 0 && V.z == 0; }

TD3DMatrixDbl TranslationMatrix(const TCoord3DDbl& T) {
  TD3DMatrixDbl m;
  IdentityMatrix(m);
  m._41 = T.x;
  m._42 = T.y;
  m._43 = T.z;
  return m;
}

// Every visual at or below Frame gets a mesh of its own before a Transform
// bakes its center, scale or scale orientation into the geometry.
void UnshareMeshes(TD3DFrame& Frame) {
  for (int32_t i = 0; i < Frame.GetVisualCount(); ++i)
    if (auto* visual = DynamicCast<TD3DVisual>(Frame.GetVisual(i))) UnshareVisualMesh(*visual);
  for (int32_t i = 0; i < Frame.GetFrameCount(); ++i) UnshareMeshes(*Frame.GetFrame(i));
}

void AddVisual(TD3DFrame& Frame, const std::string& ResourcePath, const TVRMLNode* Shape, bool Shared) {
  std::unique_ptr<TD3DVisual> visual(TD3DVisual::CreateFromVRMLNode(ResourcePath, Shape, Shared));
  visual->SetParent(&Frame);
  visual.release();
}

}  // namespace

void TD3DFrame::LoadVRMLFile(const std::string& FileName, bool Shared) {
  TVRMLReader reader(FileName);
  const std::string folder = ExtractFilePath(FileName);
  int32_t count = 0;
  const TVRMLNode* only = nullptr;
  for (const TVRMLNode* node : reader.RootNodes())
    if (IsGroupingNode(node) || IsShape(node)) {
      ++count;
      only = node;
    }
  if (count == 0) return;
  int32_t budget = kVRMLMaxExpandedNodes;
  if (count == 1) {
    FillFromVRMLNode(folder, only, Shared, budget);
    return;
  }
  TComponent* owner = Owner() ? Owner() : this;
  for (const TVRMLNode* node : reader.RootNodes()) {
    if (!IsGroupingNode(node) && !IsShape(node)) continue;
    Spend(budget);
    auto child = std::make_unique<TD3DFrame>(owner);
    child->FillFromVRMLNode(folder, node, Shared, budget);
    child->SetParent(this);
    child.release();
  }
}

void TD3DFrame::AssignVRMLNode(const std::string& ResourcePath, const TVRMLNode* Node, bool Shared) {
  int32_t budget = kVRMLMaxExpandedNodes;
  FillFromVRMLNode(ResourcePath, Node, Shared, budget);
}

void TD3DFrame::FillFromVRMLNode(const std::string& ResourcePath, const TVRMLNode* Node, bool Shared,
                                 int32_t& Budget) {
  if (IsShape(Node)) {
    Spend(Budget);
    AddVisual(*this, ResourcePath, Node, Shared);
    return;
  }
  if (!IsGroupingNode(Node)) throw ED3DFrameError(kUnknownNode);
  // 1.
  SetOptions(Options() | foFixedMatrix);
  UniqueName(Node->GetComponentName(), this, Owner());
  // 2. and 4.
  AddVRMLChildren(ResourcePath, NodeList(*Node), Shared, Budget);
  // 3.
  if (IsClass(Node, TVRMLTransform::StaticClassInfo())) ApplyVRMLTransform(*Node);
}

void TD3DFrame::AddVRMLChildren(const std::string& ResourcePath, const std::vector<TVRMLNode*>& Nodes, bool Shared,
                                int32_t& Budget) {
  TComponent* owner = Owner() ? Owner() : this;
  TInterfacePtr<ID3DAnimation> holder;
  TD3DAnimation* animation = nullptr;
  bool interpolated = false;
  auto needAnimation = [&]() {
    if (!animation) {
      animation = new TD3DAnimation;
      holder = TInterfacePtr<ID3DAnimation>(animation);
      animation->SetName(Name());
      animation->SetFrameName(Name());
    }
    return animation;
  };
  for (const TVRMLNode* node : Nodes) {
    if (!node) throw ED3DFrameError(kUnknownNode);
    Spend(Budget);
    if (IsGroupingNode(node)) {
      auto child = std::make_unique<TD3DFrame>(owner);
      child->FillFromVRMLNode(ResourcePath, node, Shared, Budget);
      child->SetParent(this);
      TD3DFrame* added = child.release();
      if (auto* childAnimation = dynamic_cast<ID3DAnimation*>(added->Animation()))
        childAnimation->SetFrameName(added->Name());
    } else if (IsShape(node)) {
      AddVisual(*this, ResourcePath, node, Shared);
    } else if (const auto* sensor = DynamicCast<TVRMLTimeSensor>(const_cast<TVRMLNode*>(node))) {
      needAnimation()->SetDuration(sensor->cycleInterval);
      animation->SetLoop(sensor->loop);
    } else if (const auto* position = DynamicCast<TVRMLPositionInterpolator>(const_cast<TVRMLNode*>(node))) {
      needAnimation()->AddPositionInterpolator(*position);
      interpolated = true;
    } else if (const auto* orientation = DynamicCast<TVRMLOrientationInterpolator>(const_cast<TVRMLNode*>(node))) {
      needAnimation()->AddOrientationInterpolator(*orientation);
      interpolated = true;
    }
  }
  // 4. An animation without key tracks is dropped with its holder.
  if (interpolated) SetAnimation(holder.Get());
}

void TD3DFrame::ApplyVRMLTransform(const TVRMLNode& Node) {
  const auto& t = static_cast<const TVRMLTransform&>(Node);
  const TCoord3DDbl center = FromVRML(t.center);
  const TCoord3DDbl scale = FromVRML(t.scale);
  const TCoord3DDbl translation = FromVRML(t.translation);
  const bool scaled = !(scale.x == 1 && scale.y == 1 && scale.z == 1);
  TD3DMatrixDbl scaleOrientation, inverseOrientation;
  // Without a scale the two scale orientations cancel.
  const bool oriented = scaled && RotationFromVRML(t.scaleOrientation, scaleOrientation);
  if (!IsZero(center) || scaled) UnshareMeshes(*this);
  // Contents: −center, then the inverse scale orientation, the scale, the
  // scale orientation.
  if (!IsZero(center) || oriented) {
    TD3DMatrixDbl move = TranslationMatrix({-center.x, -center.y, -center.z});
    if (oriented) {
      InvertAffine(inverseOrientation, scaleOrientation);
      MatrixMultiply(move, move, inverseOrientation);
    }
    TransformContents(move);
  }
  if (scaled) ApplyScale(scale);
  if (oriented) TransformContents(scaleOrientation);
  // The frame: rotation, then translation + center.
  TD3DMatrixDbl local;
  if (!RotationFromVRML(t.rotation, local)) IdentityMatrix(local);
  local._41 = translation.x + center.x;
  local._42 = translation.y + center.y;
  local._43 = translation.z + center.z;
  SetLocalMatrix(local);
}
