// The VRML 97 node classes: one plain-data class per node type, with the
// standard's fields (named as in VRML 97), their types and defaults, and a
// ReadField that stores one field from the reader's cursor.
//
// The classes draw, simulate and connect nothing. Of the graph the engine
// reads the grouping nodes (Transform, Group, Collision, LOD), Shape with
// its Appearance, Material and ImageTexture, the five geometry nodes with
// their Coordinate, Normal and TextureCoordinate lists, TimeSensor and the
// position and orientation interpolators; the rest is parsed and kept.
//
// Field storage: SFBool bool, SFInt32 int32_t, SFFloat float, SFString
// std::string, SFColor TVRMLColorValue, SFVec2f TCoord2D, SFVec3f TCoord3D,
// SFRotation TVRMLRotation, SFNode a non-owning pointer (null for NULL),
// MF types the vectors of vrml_reader.h. TimeSensor's SFTime fields are
// read in double precision and stored as floats. A field given twice
// keeps the last value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine3d/formats/vrml_reader.h"
#include "platform/graphics/d3d_types.h"

class TVRMLNode : public TObject {
  KV_CLASS(TVRMLNode, TObject)
 public:
  explicit TVRMLNode(const std::string& AKey) : Key(AKey) {}

  // Reads the named field's value at the reader's cursor. Field names are
  // compared with exact letter case; a class passes names it does not know
  // to its parent class, and this base raises syntax error 9.
  virtual void ReadField(TVRMLReader& Reader, std::string_view FieldName);

  // Name without every byte that is not an ASCII letter, digit or '_';
  // '_' in front when the result begins with a digit; empty for no name.
  std::string GetComponentName() const;

  // The DEF name; empty when the node was not defined with DEF.
  std::string Name;
  // The file's identity text followed by the node's creation number: the
  // same unchanged file gives every node the same key again.
  std::string Key;
};

// The standard prologue of a node class: metaclass, key constructor and
// field reader.
#define KV_VRML_NODE(ClassName, BaseName)                                         \
  KV_CLASS(ClassName, BaseName)                                                   \
 public:                                                                          \
  explicit ClassName(const std::string& AKey) : BaseName(AKey) {}                 \
  void ReadField(TVRMLReader& Reader, std::string_view FieldName) override;

// Base of the grouping nodes that keep their nodes in children.
class TVRMLParentNode : public TVRMLNode {
  KV_VRML_NODE(TVRMLParentNode, TVRMLNode)
  TDynVRMLNodeArray children;
};

inline constexpr TCoord3D kVRMLNoBBoxSize{-1, -1, -1};
inline constexpr TVRMLRotation kVRMLNoRotation{0, 0, 1, 0};

class TVRMLAnchor : public TVRMLParentNode {
  KV_VRML_NODE(TVRMLAnchor, TVRMLParentNode)
  std::string description;
  TDynStringArray parameter;
  TDynStringArray url;
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
};

class TVRMLAppearance : public TVRMLNode {
  KV_VRML_NODE(TVRMLAppearance, TVRMLNode)
  // A TVRMLMaterial, TVRMLImageTexture and TVRMLTextureTransform or null.
  TVRMLNode* material = nullptr;
  TVRMLNode* texture = nullptr;
  TVRMLNode* textureTransform = nullptr;
};

class TVRMLAudioClip : public TVRMLNode {
  KV_VRML_NODE(TVRMLAudioClip, TVRMLNode)
  std::string description;
  bool loop = false;
  float pitch = 1;
  float startTime = 0;
  float stopTime = 0;
  TDynStringArray url;
};

class TVRMLBackground : public TVRMLNode {
  KV_VRML_NODE(TVRMLBackground, TVRMLNode)
  TDynSingleArray groundAngle;
  TDynVRMLColorValueArray groundColor;
  TDynStringArray backUrl, bottomUrl, frontUrl, leftUrl, rightUrl, topUrl;
  TDynSingleArray skyAngle;
  TDynVRMLColorValueArray skyColor{{0, 0, 0}};
};

class TVRMLBillboard : public TVRMLParentNode {
  KV_VRML_NODE(TVRMLBillboard, TVRMLParentNode)
  TCoord3D axisOfRotation{0, 1, 0};
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
};

class TVRMLBox : public TVRMLNode {
  KV_VRML_NODE(TVRMLBox, TVRMLNode)
  TCoord3D size{2, 2, 2};
};

class TVRMLCollision : public TVRMLParentNode {
  KV_VRML_NODE(TVRMLCollision, TVRMLParentNode)
  bool collide = true;
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
  TVRMLNode* proxy = nullptr;
};

class TVRMLColor : public TVRMLNode {
  KV_VRML_NODE(TVRMLColor, TVRMLNode)
  TDynVRMLColorValueArray color;
};

class TVRMLColorInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLColorInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynVRMLColorValueArray keyValue;
};

class TVRMLCone : public TVRMLNode {
  KV_VRML_NODE(TVRMLCone, TVRMLNode)
  float bottomRadius = 1;
  float height = 2;
  bool side = true;
  bool bottom = true;
};

class TVRMLCoordinate : public TVRMLNode {
  KV_VRML_NODE(TVRMLCoordinate, TVRMLNode)
  TDynCoord3DArray point;
};

class TVRMLCoordinateInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLCoordinateInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynCoord3DArray keyValue;
};

class TVRMLCylinder : public TVRMLNode {
  KV_VRML_NODE(TVRMLCylinder, TVRMLNode)
  bool bottom = true;
  float height = 2;
  float radius = 1;
  bool side = true;
  bool top = true;
};

class TVRMLCylinderSensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLCylinderSensor, TVRMLNode)
  bool autoOffset = true;
  float diskAngle = 0.262f;
  bool enabled = true;
  float maxAngle = -1;
  float minAngle = 0;
  float offset = 0;
};

class TVRMLDirectionalLight : public TVRMLNode {
  KV_VRML_NODE(TVRMLDirectionalLight, TVRMLNode)
  float ambientIntensity = 0;
  TVRMLColorValue color{1, 1, 1};
  TCoord3D direction{0, 0, -1};
  float intensity = 1;
  bool on = true;
};

class TVRMLElevationGrid : public TVRMLNode {
  KV_VRML_NODE(TVRMLElevationGrid, TVRMLNode)
  TVRMLNode* color = nullptr;
  TVRMLNode* normal = nullptr;
  TVRMLNode* texCoord = nullptr;
  TDynSingleArray height;
  bool ccw = true;
  bool colorPerVertex = true;
  float creaseAngle = 0;
  bool normalPerVertex = true;
  bool solid = true;
  int32_t xDimension = 0;
  float xSpacing = 1;
  int32_t zDimension = 0;
  float zSpacing = 1;
};

class TVRMLExtrusion : public TVRMLNode {
  KV_VRML_NODE(TVRMLExtrusion, TVRMLNode)
  bool beginCap = true;
  bool ccw = true;
  bool convex = true;
  float creaseAngle = 0;
  TDynCoord2DArray crossSection{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
  bool endCap = true;
  TDynVRMLRotationArray orientation{kVRMLNoRotation};
  TDynCoord2DArray scale{{1, 1}};
  bool solid = true;
  TDynCoord3DArray spine{{0, 0, 0}, {0, 1, 0}};
};

class TVRMLFog : public TVRMLNode {
  KV_VRML_NODE(TVRMLFog, TVRMLNode)
  TVRMLColorValue color{1, 1, 1};
  std::string fogType = "LINEAR";
  float visibilityRange = 0;
};

class TVRMLFontStyle : public TVRMLNode {
  KV_VRML_NODE(TVRMLFontStyle, TVRMLNode)
  TDynStringArray family{"SERIF"};
  bool horizontal = true;
  TDynStringArray justify{"BEGIN"};
  std::string language;
  bool leftToRight = true;
  float size = 1;
  float spacing = 1;
  std::string style = "PLAIN";
  bool topToBottom = true;
};

class TVRMLGroup : public TVRMLParentNode {
  KV_VRML_NODE(TVRMLGroup, TVRMLParentNode)
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
};

class TVRMLImageTexture : public TVRMLNode {
  KV_VRML_NODE(TVRMLImageTexture, TVRMLNode)
  // The first entry names the texture file.
  TDynStringArray url;
  bool repeatS = true;
  bool repeatT = true;
};

class TVRMLIndexedFaceSet : public TVRMLNode {
  KV_VRML_NODE(TVRMLIndexedFaceSet, TVRMLNode)
  // A TVRMLColor, TVRMLCoordinate, TVRMLNormal, TVRMLTextureCoordinate or
  // null.
  TVRMLNode* color = nullptr;
  TVRMLNode* coord = nullptr;
  TVRMLNode* normal = nullptr;
  TVRMLNode* texCoord = nullptr;
  bool ccw = true;
  TDynLongintArray colorIndex;
  bool colorPerVertex = true;
  bool convex = true;
  // Polygons of coord indices, each ended by -1 (or by the end of the
  // list).
  TDynLongintArray coordIndex;
  float creaseAngle = 0;
  TDynLongintArray normalIndex;
  bool normalPerVertex = true;
  bool solid = true;
  TDynLongintArray texCoordIndex;
};

class TVRMLIndexedLineSet : public TVRMLNode {
  KV_VRML_NODE(TVRMLIndexedLineSet, TVRMLNode)
  TVRMLNode* color = nullptr;
  TVRMLNode* coord = nullptr;
  TDynLongintArray colorIndex;
  bool colorPerVertex = true;
  TDynLongintArray coordIndex;
};

class TVRMLInline : public TVRMLNode {
  KV_VRML_NODE(TVRMLInline, TVRMLNode)
  TDynStringArray url;
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
};

class TVRMLLOD : public TVRMLNode {
  KV_VRML_NODE(TVRMLLOD, TVRMLNode)
  TDynVRMLNodeArray level;
  TCoord3D center{0, 0, 0};
  TDynSingleArray range;
};

class TVRMLMaterial : public TVRMLNode {
  KV_VRML_NODE(TVRMLMaterial, TVRMLNode)
  float ambientIntensity = 0.2f;
  TVRMLColorValue diffuseColor{0.8f, 0.8f, 0.8f};
  TVRMLColorValue emissiveColor{0, 0, 0};
  float shininess = 0.2f;
  TVRMLColorValue specularColor{0, 0, 0};
  float transparency = 0;

  // Diffuse and ambient from diffuseColor with alpha 1 - transparency
  // (ambientIntensity is not used); emissive with alpha 0; specular and
  // Power 128 x shininess, or both zero when every specular component is
  // below 0.001 or shininess below 1e-20.
  void GetD3DMaterial(D3DMATERIAL8& Material) const;
};

class TVRMLMovieTexture : public TVRMLNode {
  KV_VRML_NODE(TVRMLMovieTexture, TVRMLNode)
  bool loop = false;
  float speed = 1;
  float startTime = 0;
  float stopTime = 0;
  TDynStringArray url;
  bool repeatS = true;
  bool repeatT = true;
};

class TVRMLNavigationInfo : public TVRMLNode {
  KV_VRML_NODE(TVRMLNavigationInfo, TVRMLNode)
  TDynSingleArray avatarSize{0.25f, 1.6f, 0.75f};
  bool headlight = true;
  float speed = 1;
  TDynStringArray type{"WALK", "ANY"};
  float visibilityLimit = 0;
};

class TVRMLNormal : public TVRMLNode {
  KV_VRML_NODE(TVRMLNormal, TVRMLNode)
  TDynCoord3DArray vector;
};

class TVRMLNormalInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLNormalInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynCoord3DArray keyValue;
};

class TVRMLOrientationInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLOrientationInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynVRMLRotationArray keyValue;
};

// Accepted with an empty body only: every field is an unknown property.
class TVRMLPixelTexture : public TVRMLNode {
  KV_VRML_NODE(TVRMLPixelTexture, TVRMLNode)
};

class TVRMLPlaneSensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLPlaneSensor, TVRMLNode)
  bool autoOffset = true;
  bool enabled = true;
  TCoord2D maxPosition{-1, -1};
  TCoord2D minPosition{0, 0};
  TCoord3D offset{0, 0, 0};
};

class TVRMLPointLight : public TVRMLNode {
  KV_VRML_NODE(TVRMLPointLight, TVRMLNode)
  float ambientIntensity = 0;
  TCoord3D attenuation{1, 0, 0};
  TVRMLColorValue color{1, 1, 1};
  float intensity = 1;
  TCoord3D location{0, 0, 0};
  bool on = true;
  float radius = 100;
};

class TVRMLPointSet : public TVRMLNode {
  KV_VRML_NODE(TVRMLPointSet, TVRMLNode)
  TVRMLNode* color = nullptr;
  TVRMLNode* coord = nullptr;
};

class TVRMLPositionInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLPositionInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynCoord3DArray keyValue;
};

class TVRMLProximitySensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLProximitySensor, TVRMLNode)
  TCoord3D center{0, 0, 0};
  TCoord3D size{0, 0, 0};
  bool enabled = true;
};

class TVRMLScalarInterpolator : public TVRMLNode {
  KV_VRML_NODE(TVRMLScalarInterpolator, TVRMLNode)
  TDynSingleArray key;
  TDynSingleArray keyValue;
};

// Its interface declarations are skipped by the reader.
class TVRMLScript : public TVRMLNode {
  KV_VRML_NODE(TVRMLScript, TVRMLNode)
  TDynStringArray url;
  bool directOutput = false;
  bool mustEvaluate = false;
};

class TVRMLShape : public TVRMLNode {
  KV_VRML_NODE(TVRMLShape, TVRMLNode)
  // Any node class is accepted in both.
  TVRMLNode* appearance = nullptr;
  TVRMLNode* geometry = nullptr;
};

class TVRMLSound : public TVRMLNode {
  KV_VRML_NODE(TVRMLSound, TVRMLNode)
  TCoord3D direction{0, 0, 1};
  float intensity = 1;
  TCoord3D location{0, 0, 0};
  float maxBack = 10;
  float maxFront = 10;
  float minBack = 1;
  float minFront = 1;
  float priority = 0;
  TVRMLNode* source = nullptr;
  bool spatialize = true;
};

class TVRMLSphere : public TVRMLNode {
  KV_VRML_NODE(TVRMLSphere, TVRMLNode)
  float radius = 1;
};

class TVRMLSphereSensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLSphereSensor, TVRMLNode)
  bool autoOffset = true;
  bool enabled = true;
  TVRMLRotation offset{0, 1, 0, 0};
};

class TVRMLSpotLight : public TVRMLNode {
  KV_VRML_NODE(TVRMLSpotLight, TVRMLNode)
  float ambientIntensity = 0;
  TCoord3D attenuation{1, 0, 0};
  float beamWidth = 1.570796f;
  TVRMLColorValue color{1, 1, 1};
  float cutOffAngle = 0.785398f;
  TCoord3D direction{0, 0, -1};
  float intensity = 1;
  TCoord3D location{0, 0, 0};
  bool on = true;
  float radius = 100;
};

class TVRMLSwitch : public TVRMLNode {
  KV_VRML_NODE(TVRMLSwitch, TVRMLNode)
  TDynVRMLNodeArray choice;
  int32_t whichChoice = -1;
};

class TVRMLText : public TVRMLNode {
  KV_VRML_NODE(TVRMLText, TVRMLNode)
  TDynStringArray string;
  TVRMLNode* fontStyle = nullptr;
  TDynSingleArray length;
  float maxExtent = 0;
};

class TVRMLTextureCoordinate : public TVRMLNode {
  KV_VRML_NODE(TVRMLTextureCoordinate, TVRMLNode)
  TDynCoord2DArray point;
};

class TVRMLTextureTransform : public TVRMLNode {
  KV_VRML_NODE(TVRMLTextureTransform, TVRMLNode)
  TCoord2D center{0, 0};
  float rotation = 0;
  TCoord2D scale{1, 1};
  TCoord2D translation{0, 0};
};

class TVRMLTimeSensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLTimeSensor, TVRMLNode)
  // Seconds.
  float cycleInterval = 1;
  bool enabled = true;
  bool loop = false;
  float startTime = 0;
  float stopTime = 0;
};

class TVRMLTouchSensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLTouchSensor, TVRMLNode)
  bool enabled = true;
};

class TVRMLTransform : public TVRMLParentNode {
  KV_VRML_NODE(TVRMLTransform, TVRMLParentNode)
  TCoord3D center{0, 0, 0};
  TVRMLRotation rotation = kVRMLNoRotation;
  TCoord3D scale{1, 1, 1};
  TVRMLRotation scaleOrientation = kVRMLNoRotation;
  TCoord3D translation{0, 0, 0};
  TCoord3D bboxCenter{0, 0, 0};
  TCoord3D bboxSize = kVRMLNoBBoxSize;
};

class TVRMLViewpoint : public TVRMLNode {
  KV_VRML_NODE(TVRMLViewpoint, TVRMLNode)
  float fieldOfView = 0.785398f;
  bool jump = true;
  TVRMLRotation orientation = kVRMLNoRotation;
  TCoord3D position{0, 0, 10};
  std::string description;
};

class TVRMLVisibilitySensor : public TVRMLNode {
  KV_VRML_NODE(TVRMLVisibilitySensor, TVRMLNode)
  TCoord3D center{0, 0, 0};
  bool enabled = true;
  TCoord3D size{0, 0, 0};
};

class TVRMLWorldInfo : public TVRMLNode {
  KV_VRML_NODE(TVRMLWorldInfo, TVRMLNode)
  TDynStringArray info;
  std::string title;
};

// Fills the node type table with the 54 types above; called once by the
// table on first use.
void RegisterVRMLNodeTypes();
