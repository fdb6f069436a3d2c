// Frames from VRML 97 models: the reader's node graph becomes a frame tree
// with visuals and animations.
//
// Axes: VRML is y-up, the frame tree z-up. Every vector of a Transform has
// its y and z exchanged; since that exchange mirrors space, rotation
// angles change sign (the geometry builders and the animation tracks make
// the same conversion).
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine3d/formats/vrml_nodes.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "engine3d/scenegraph/keyframe_animations.h"
#include "engine3d/scenegraph/visual_merge.h"
#include "engine3d/scenegraph/visuals.h"
#include "foundation/matrices.h"
#include "platform/core/folders.h"
#include "platform/core/numbers.h"
#include "platform/core/text.h"

namespace {

const char* const kUnknownNode = "TD3DFrame.AssignVRMLNode: Unknown VRML node.";
const char* const kTooManyNodes = "TD3DFrame.AssignVRMLNode: Too many nodes.";
const char* const kTooDeep = "TD3DFrame.AssignVRMLNode: Nodes nested too deeply.";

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

// What a node expands to when every USE is built as a copy: the nodes
// built and the levels of frames below it.
struct TExpansion {
  int64_t Count;
  int32_t Height;
};
using TExpansionMemo = std::unordered_map<const TVRMLNode*, TExpansion>;

// The graph is acyclic (the reader refuses a USE inside its own node), but
// a chain of USEs can be far deeper than the text's nesting and a tree of
// them far larger than the text. Both are measured on the graph, each node
// once, before anything is built; the walk itself never goes deeper than
// the limit.
TExpansion Expand(const TVRMLNode* Node, int32_t Depth, TExpansionMemo& Memo) {
  if (!IsGroupingNode(Node)) return {1, 0};
  if (Depth > kVRMLMaxNesting) throw ED3DFrameError(kTooDeep);
  if (auto it = Memo.find(Node); it != Memo.end()) {
    if (Depth + it->second.Height > kVRMLMaxNesting) throw ED3DFrameError(kTooDeep);
    return it->second;
  }
  TExpansion e{1, 0};
  for (const TVRMLNode* child : NodeList(*Node)) {
    const TExpansion c = Expand(child, Depth + 1, Memo);
    e.Count += c.Count;
    if (e.Count > kVRMLMaxExpandedNodes) throw ED3DFrameError(kTooManyNodes);
    if (c.Height + 1 > e.Height) e.Height = c.Height + 1;
  }
  Memo.emplace(Node, e);
  return e;
}

void CheckExpansion(const std::vector<const TVRMLNode*>& Roots) {
  TExpansionMemo memo;
  int64_t count = 0;
  for (const TVRMLNode* node : Roots) {
    count += Expand(node, 0, memo).Count;
    if (count > kVRMLMaxExpandedNodes) throw ED3DFrameError(kTooManyNodes);
  }
}

}  // namespace

struct TD3DFrame::TVRMLBuildState {
  std::string ResourcePath;
  bool Shared = false;
  // Per upper-cased base name, the suffix below which every name of that
  // base is known to be taken. Nothing is freed during a load, so the
  // search for the first free number can resume there instead of starting
  // at 1 for each of a thousand USEs of one node.
  std::unordered_map<std::string, int64_t> NextSuffix;

  // TDXComponent::UniqueName's result: BaseName, or BaseName followed by
  // the first number that the owner (or, without one, the frame) does not
  // use yet.
  void Name(TD3DFrame& Frame, const std::string& BaseName) {
    if (BaseName.empty()) {
      Frame.SetName(BaseName);
      return;
    }
    TComponent* scope = Frame.Owner() ? Frame.Owner() : &Frame;
    int64_t& next = NextSuffix[UpperCase(BaseName)];
    for (;;) {
      const std::string name = next == 0 ? BaseName : BaseName + IntToStr(next);
      TComponent* found = scope->FindComponent(name);
      if (!found || found == &Frame) {
        Frame.SetName(name);
        return;
      }
      ++next;
    }
  }
};

void TD3DFrame::LoadVRMLFile(const std::string& FileName, bool Shared) {
  TVRMLReader reader(FileName);
  TVRMLBuildState state;
  state.ResourcePath = ExtractFilePath(FileName);
  state.Shared = Shared;
  int32_t count = 0;
  const TVRMLNode* only = nullptr;
  for (const TVRMLNode* node : reader.RootNodes())
    if (IsGroupingNode(node) || IsShape(node)) {
      ++count;
      only = node;
    }
  if (count == 0) return;
  std::vector<const TVRMLNode*> roots;
  for (const TVRMLNode* node : reader.RootNodes())
    if (IsGroupingNode(node) || IsShape(node)) roots.push_back(node);
  CheckExpansion(roots);
  if (count == 1) {
    FillFromVRMLNode(only, state);
    return;
  }
  TComponent* owner = Owner() ? Owner() : this;
  for (const TVRMLNode* node : reader.RootNodes()) {
    if (!IsGroupingNode(node) && !IsShape(node)) continue;
    auto child = std::make_unique<TD3DFrame>(owner);
    child->FillFromVRMLNode(node, state);
    child->SetParent(this);
    child.release();
  }
}

void TD3DFrame::AssignVRMLNode(const std::string& ResourcePath, const TVRMLNode* Node, bool Shared) {
  TVRMLBuildState state;
  state.ResourcePath = ResourcePath;
  state.Shared = Shared;
  CheckExpansion({Node});
  FillFromVRMLNode(Node, state);
}

void TD3DFrame::FillFromVRMLNode(const TVRMLNode* Node, TVRMLBuildState& State) {
  if (IsShape(Node)) {
    AddVisual(*this, State.ResourcePath, Node, State.Shared);
    return;
  }
  if (!IsGroupingNode(Node)) throw ED3DFrameError(kUnknownNode);
  // 1.
  SetOptions(Options() | foFixedMatrix);
  State.Name(*this, Node->GetComponentName());
  // 2. and 4.
  AddVRMLChildren(NodeList(*Node), State);
  // 3.
  if (IsClass(Node, TVRMLTransform::StaticClassInfo())) ApplyVRMLTransform(*Node);
}

void TD3DFrame::AddVRMLChildren(const std::vector<TVRMLNode*>& Nodes, TVRMLBuildState& State) {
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
    if (IsGroupingNode(node)) {
      auto child = std::make_unique<TD3DFrame>(owner);
      child->FillFromVRMLNode(node, State);
      child->SetParent(this);
      TD3DFrame* added = child.release();
      if (auto* childAnimation = dynamic_cast<ID3DAnimation*>(added->Animation()))
        childAnimation->SetFrameName(added->Name());
    } else if (IsShape(node)) {
      AddVisual(*this, State.ResourcePath, node, State.Shared);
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
