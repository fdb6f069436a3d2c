/*
 * Fills VRML node objects from a parsed file and registers their types by name. For a field name
 * found in a node, ReadField picks the member of that name and has the TVRMLReader parse the value
 * in the matching format; a name the class does not know passes up the parent chain to TVRMLNode,
 * which reports a syntax error. The order of fields in the file does not matter, and members whose
 * names do not occur are left as they were. RegisterVRMLNodeTypes supplies the type names and
 * creation functions for the concrete classes. TVRMLMaterial also converts itself to a Direct3D
 * material.
 */
#include "engine3d/formats/vrml_nodes.h"

#include <mutex>

// Each ReadField compares the name with the class's own fields, stores the
// value with the field type's reader and returns; unknown names go to the
// parent class.
#define VRML_FIELD(FieldId, ReaderCall) \
  if (FieldName == #FieldId) {          \
    FieldId = Reader.ReaderCall();      \
    return;                             \
  }
// Passes the class that the field expects to the reader, where a plain ReadSFNode passes none. As
// in the other field macros, the member name is turned into the text to compare, so the C++ member
// must be spelled exactly like the VRML field, including case. Renaming a member changes the
// accepted file format.
#define VRML_NODE_FIELD(FieldId, NodeClass)                                   \
  if (FieldName == #FieldId) {                                                \
    FieldId = Reader.ReadSFNodeOfClass(NodeClass::StaticClassInfo());         \
    return;                                                                   \
  }
// SFTime read in double precision, stored as a float.
#define VRML_TIME_FIELD(FieldId)                          \
  if (FieldName == #FieldId) {                            \
    FieldId = static_cast<float>(Reader.ReadSFTime());    \
    return;                                               \
  }
// The qualified name makes this a direct call to the parent's version. A virtual call would come
// back to the same ReadField and recurse without end.
#define VRML_BASE(BaseName) BaseName::ReadField(Reader, FieldName)

// The second argument is the parent class and has to agree with the one given to VRML_BASE in the
// class's ReadField. If VRML_BASE skipped a level, the fields of the skipped class would be
// reported as unknown.
KV_IMPLEMENT_CLASS(TVRMLNode, TObject)

void TVRMLNode::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  (void)FieldName;
  // The end of the chain: a name gets here after the node's class and its parents have turned it
  // down. The value after the name has not been read at this point.
  Reader.SyntaxError(vseUnknownProperty);
}

// Reduces the node name to ASCII letters, digits and underscores, with no digit in front.
// "2nd-Door" becomes "2ndDoor" and then "_2ndDoor". The result is empty if no character qualifies,
// and it need not be unique, since "a-b" and "ab" both give "ab".
std::string TVRMLNode::GetComponentName() const {
  std::string result;
  // One more than the name, for the underscore that may be put in front.
  result.reserve(Name.size() + 1);
  for (char c : Name) {
    // Spelled-out ranges keep the result independent of the locale, which isalnum would not. The
    // bytes of a non-ASCII character in UTF-8 fall outside them and are dropped.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (ok) result += c;
  }
  // Has to follow the filtering, because dropping characters can bring a digit to the front: "-1x"
  // becomes "1x" and then "_1x".
  if (!result.empty() && result[0] >= '0' && result[0] <= '9') result.insert(result.begin(), '_');
  return result;
}

KV_IMPLEMENT_CLASS(TVRMLParentNode, TVRMLNode)
void TVRMLParentNode::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The one place where "children" is accepted. Grouping classes get it by deriving from this
  // class and ending their ReadField with VRML_BASE(TVRMLParentNode).
  VRML_FIELD(children, ReadMFNode)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLAnchor, TVRMLParentNode)
void TVRMLAnchor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The bounding box fields are not part of TVRMLParentNode, so Anchor and the other grouping
  // nodes list them themselves.
  VRML_FIELD(description, ReadSFString)
  VRML_FIELD(parameter, ReadMFString)
  VRML_FIELD(url, ReadMFString)
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_BASE(TVRMLParentNode);
}

KV_IMPLEMENT_CLASS(TVRMLAppearance, TVRMLNode)
void TVRMLAppearance::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // These fields name the exact class they expect. For texture that is TVRMLImageTexture; the
  // movie and pixel texture classes descend from TVRMLNode and not from it.
  VRML_NODE_FIELD(material, TVRMLMaterial)
  VRML_NODE_FIELD(texture, TVRMLImageTexture)
  VRML_NODE_FIELD(textureTransform, TVRMLTextureTransform)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLAudioClip, TVRMLNode)
void TVRMLAudioClip::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // startTime and stopTime are read as plain floats here, while TVRMLTimeSensor reads its times in
  // double precision first.
  VRML_FIELD(description, ReadSFString)
  VRML_FIELD(loop, ReadSFBool)
  VRML_FIELD(pitch, ReadSFFloat)
  VRML_FIELD(startTime, ReadSFFloat)
  VRML_FIELD(stopTime, ReadSFFloat)
  VRML_FIELD(url, ReadMFString)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLBackground, TVRMLNode)
void TVRMLBackground::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // Angles and colours are independent lists. Their lengths are not compared here, so code that
  // pairs them has to do so.
  VRML_FIELD(groundAngle, ReadMFFloat)
  VRML_FIELD(groundColor, ReadMFColor)
  VRML_FIELD(backUrl, ReadMFString)
  VRML_FIELD(bottomUrl, ReadMFString)
  VRML_FIELD(frontUrl, ReadMFString)
  VRML_FIELD(leftUrl, ReadMFString)
  VRML_FIELD(rightUrl, ReadMFString)
  VRML_FIELD(topUrl, ReadMFString)
  VRML_FIELD(skyAngle, ReadMFFloat)
  VRML_FIELD(skyColor, ReadMFColor)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLBillboard, TVRMLParentNode)
void TVRMLBillboard::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(axisOfRotation, ReadSFVec3f)
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_BASE(TVRMLParentNode);
}

KV_IMPLEMENT_CLASS(TVRMLBox, TVRMLNode)
void TVRMLBox::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(size, ReadSFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCollision, TVRMLParentNode)
void TVRMLCollision::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // proxy is a single node kept apart from the inherited children, so code that walks children
  // does not meet it.
  VRML_FIELD(collide, ReadSFBool)
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_FIELD(proxy, ReadSFNode)
  VRML_BASE(TVRMLParentNode);
}

KV_IMPLEMENT_CLASS(TVRMLColor, TVRMLNode)
void TVRMLColor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // "color" is a list of colours in this node, a single colour in the lights and in fog, and a
  // node in the geometry classes. The reader call must match the member's type, not just the
  // field's name.
  VRML_FIELD(color, ReadMFColor)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLColorInterpolator, TVRMLNode)
void TVRMLColorInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // key and keyValue are read as separate lists, and nothing here checks that they agree in
  // length. The interpolators share this shape and differ in the reader used for keyValue.
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFColor)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCone, TVRMLNode)
void TVRMLCone::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The height of a cone is one float; in TVRMLElevationGrid the field of the same name is a list.
  VRML_FIELD(bottomRadius, ReadSFFloat)
  VRML_FIELD(height, ReadSFFloat)
  VRML_FIELD(side, ReadSFBool)
  VRML_FIELD(bottom, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCoordinate, TVRMLNode)
void TVRMLCoordinate::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(point, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCoordinateInterpolator, TVRMLNode)
void TVRMLCoordinateInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCylinder, TVRMLNode)
void TVRMLCylinder::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(bottom, ReadSFBool)
  VRML_FIELD(height, ReadSFFloat)
  VRML_FIELD(radius, ReadSFFloat)
  VRML_FIELD(side, ReadSFBool)
  VRML_FIELD(top, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLCylinderSensor, TVRMLNode)
void TVRMLCylinderSensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // "offset" is a float in this sensor, a 3D vector in TVRMLPlaneSensor and a rotation in
  // TVRMLSphereSensor, following the kind of movement that each one tracks.
  VRML_FIELD(autoOffset, ReadSFBool)
  VRML_FIELD(diskAngle, ReadSFFloat)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_FIELD(maxAngle, ReadSFFloat)
  VRML_FIELD(minAngle, ReadSFFloat)
  VRML_FIELD(offset, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLDirectionalLight, TVRMLNode)
void TVRMLDirectionalLight::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(ambientIntensity, ReadSFFloat)
  VRML_FIELD(color, ReadSFColor)
  VRML_FIELD(direction, ReadSFVec3f)
  VRML_FIELD(intensity, ReadSFFloat)
  VRML_FIELD(on, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLElevationGrid, TVRMLNode)
void TVRMLElevationGrid::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The three node fields are read without an expected class, unlike those of TVRMLIndexedFaceSet,
  // so users of them have to find out what they hold. The size of height is not checked against
  // xDimension times zDimension here.
  VRML_FIELD(color, ReadSFNode)
  VRML_FIELD(normal, ReadSFNode)
  VRML_FIELD(texCoord, ReadSFNode)
  VRML_FIELD(height, ReadMFFloat)
  VRML_FIELD(ccw, ReadSFBool)
  VRML_FIELD(colorPerVertex, ReadSFBool)
  VRML_FIELD(creaseAngle, ReadSFFloat)
  VRML_FIELD(normalPerVertex, ReadSFBool)
  VRML_FIELD(solid, ReadSFBool)
  VRML_FIELD(xDimension, ReadSFInt32)
  VRML_FIELD(xSpacing, ReadSFFloat)
  VRML_FIELD(zDimension, ReadSFInt32)
  VRML_FIELD(zSpacing, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLExtrusion, TVRMLNode)
void TVRMLExtrusion::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // scale and orientation are lists in this class, to go with the points of spine, while
  // TVRMLTransform has a single scale and TVRMLViewpoint a single orientation.
  VRML_FIELD(beginCap, ReadSFBool)
  VRML_FIELD(ccw, ReadSFBool)
  VRML_FIELD(convex, ReadSFBool)
  VRML_FIELD(creaseAngle, ReadSFFloat)
  VRML_FIELD(crossSection, ReadMFVec2f)
  VRML_FIELD(endCap, ReadSFBool)
  VRML_FIELD(orientation, ReadMFRotation)
  VRML_FIELD(scale, ReadMFVec2f)
  VRML_FIELD(solid, ReadSFBool)
  VRML_FIELD(spine, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLFog, TVRMLNode)
void TVRMLFog::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(color, ReadSFColor)
  VRML_FIELD(fogType, ReadSFString)
  VRML_FIELD(visibilityRange, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLFontStyle, TVRMLNode)
void TVRMLFontStyle::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // size is a single float here but a 3D vector in TVRMLBox and TVRMLProximitySensor.
  VRML_FIELD(family, ReadMFString)
  VRML_FIELD(horizontal, ReadSFBool)
  VRML_FIELD(justify, ReadMFString)
  VRML_FIELD(language, ReadSFString)
  VRML_FIELD(leftToRight, ReadSFBool)
  VRML_FIELD(size, ReadSFFloat)
  VRML_FIELD(spacing, ReadSFFloat)
  VRML_FIELD(style, ReadSFString)
  VRML_FIELD(topToBottom, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLGroup, TVRMLParentNode)
void TVRMLGroup::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_BASE(TVRMLParentNode);
}

KV_IMPLEMENT_CLASS(TVRMLImageTexture, TVRMLNode)
void TVRMLImageTexture::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(url, ReadMFString)
  VRML_FIELD(repeatS, ReadSFBool)
  VRML_FIELD(repeatT, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLIndexedFaceSet, TVRMLNode)
void TVRMLIndexedFaceSet::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The node fields name their expected classes, so a coord is requested as TVRMLCoordinate and a
  // texCoord as TVRMLTextureCoordinate. The index lists are stored as read: whether an index lies
  // inside its coordinate list is not checked here, and it could not be, since coordIndex may come
  // before coord in the file.
  VRML_NODE_FIELD(color, TVRMLColor)
  VRML_NODE_FIELD(coord, TVRMLCoordinate)
  VRML_NODE_FIELD(normal, TVRMLNormal)
  VRML_NODE_FIELD(texCoord, TVRMLTextureCoordinate)
  VRML_FIELD(ccw, ReadSFBool)
  VRML_FIELD(colorIndex, ReadMFInt32)
  VRML_FIELD(colorPerVertex, ReadSFBool)
  VRML_FIELD(convex, ReadSFBool)
  VRML_FIELD(coordIndex, ReadMFInt32)
  VRML_FIELD(creaseAngle, ReadSFFloat)
  VRML_FIELD(normalIndex, ReadMFInt32)
  VRML_FIELD(normalPerVertex, ReadSFBool)
  VRML_FIELD(solid, ReadSFBool)
  VRML_FIELD(texCoordIndex, ReadMFInt32)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLIndexedLineSet, TVRMLNode)
void TVRMLIndexedLineSet::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // Follows TVRMLIndexedFaceSet, but without normals or texture coordinates, whose names are
  // unknown fields in this node.
  VRML_NODE_FIELD(color, TVRMLColor)
  VRML_NODE_FIELD(coord, TVRMLCoordinate)
  VRML_FIELD(colorIndex, ReadMFInt32)
  VRML_FIELD(colorPerVertex, ReadSFBool)
  VRML_FIELD(coordIndex, ReadMFInt32)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLInline, TVRMLNode)
void TVRMLInline::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // Stores the addresses and the bounding box; reading this node does not load the files that url
  // names.
  VRML_FIELD(url, ReadMFString)
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLLOD, TVRMLNode)
void TVRMLLOD::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The alternatives are in level, and the class does not descend from TVRMLParentNode. Code that
  // walks the scene through children has to treat this node separately, and "children" is an
  // unknown field in it.
  VRML_FIELD(level, ReadMFNode)
  VRML_FIELD(center, ReadSFVec3f)
  VRML_FIELD(range, ReadMFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLMaterial, TVRMLNode)
void TVRMLMaterial::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(ambientIntensity, ReadSFFloat)
  VRML_FIELD(diffuseColor, ReadSFColor)
  VRML_FIELD(emissiveColor, ReadSFColor)
  VRML_FIELD(shininess, ReadSFFloat)
  VRML_FIELD(specularColor, ReadSFColor)
  VRML_FIELD(transparency, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

// Builds the Direct3D material from the VRML values. VRML stores transparency and Direct3D
// opacity, so a transparency of 0.25 gives an alpha of 0.75.
void TVRMLMaterial::GetD3DMaterial(D3DMATERIAL8& Material) const {
  const float alpha = 1 - transparency;
  Material.Diffuse = {diffuseColor.r, diffuseColor.g, diffuseColor.b, alpha};
  // Ambient takes over the diffuse colour with its alpha; ambientIntensity has no part in it. The
  // line must follow the assignment to Diffuse.
  Material.Ambient = Material.Diffuse;
  Material.Emissive = {emissiveColor.r, emissiveColor.g, emissiveColor.b, 0};
  // Specular is switched off if its three components are all below 0.001, or if shininess is
  // practically zero. The second test matters because a power of 0 makes the highlight factor 1 at
  // every angle, which would spread the specular colour over the whole surface.
  const bool noSpecular = (specularColor.r < 0.001f && specularColor.g < 0.001f && specularColor.b < 0.001f) ||
                          shininess < 1e-20f;
  if (noSpecular) {
    Material.Specular = {0, 0, 0, 0};
    Material.Power = 0;
  } else {
    Material.Specular = {specularColor.r, specularColor.g, specularColor.b, 0};
    // Scales the VRML range of 0 to 1 to an exponent of up to 128; a shininess of 0.2 gives 25.6.
    Material.Power = 128 * shininess;
  }
}

KV_IMPLEMENT_CLASS(TVRMLMovieTexture, TVRMLNode)
void TVRMLMovieTexture::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The times are read as plain floats, as in TVRMLAudioClip.
  VRML_FIELD(loop, ReadSFBool)
  VRML_FIELD(speed, ReadSFFloat)
  VRML_FIELD(startTime, ReadSFFloat)
  VRML_FIELD(stopTime, ReadSFFloat)
  VRML_FIELD(url, ReadMFString)
  VRML_FIELD(repeatS, ReadSFBool)
  VRML_FIELD(repeatT, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLNavigationInfo, TVRMLNode)
void TVRMLNavigationInfo::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(avatarSize, ReadMFFloat)
  VRML_FIELD(headlight, ReadSFBool)
  VRML_FIELD(speed, ReadSFFloat)
  VRML_FIELD(type, ReadMFString)
  VRML_FIELD(visibilityLimit, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLNormal, TVRMLNode)
void TVRMLNormal::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(vector, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLNormalInterpolator, TVRMLNode)
void TVRMLNormalInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLOrientationInterpolator, TVRMLNode)
void TVRMLOrientationInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFRotation)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLPixelTexture, TVRMLNode)
void TVRMLPixelTexture::ReadField(TVRMLReader& Reader, std::string_view FieldName) { VRML_BASE(TVRMLNode); }

KV_IMPLEMENT_CLASS(TVRMLPlaneSensor, TVRMLNode)
void TVRMLPlaneSensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(autoOffset, ReadSFBool)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_FIELD(maxPosition, ReadSFVec2f)
  VRML_FIELD(minPosition, ReadSFVec2f)
  VRML_FIELD(offset, ReadSFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLPointLight, TVRMLNode)
void TVRMLPointLight::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // attenuation is read as a vector, but its three numbers are coefficients and not a position or
  // direction.
  VRML_FIELD(ambientIntensity, ReadSFFloat)
  VRML_FIELD(attenuation, ReadSFVec3f)
  VRML_FIELD(color, ReadSFColor)
  VRML_FIELD(intensity, ReadSFFloat)
  VRML_FIELD(location, ReadSFVec3f)
  VRML_FIELD(on, ReadSFBool)
  VRML_FIELD(radius, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLPointSet, TVRMLNode)
void TVRMLPointSet::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_NODE_FIELD(color, TVRMLColor)
  VRML_NODE_FIELD(coord, TVRMLCoordinate)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLPositionInterpolator, TVRMLNode)
void TVRMLPositionInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLProximitySensor, TVRMLNode)
void TVRMLProximitySensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(center, ReadSFVec3f)
  VRML_FIELD(size, ReadSFVec3f)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLScalarInterpolator, TVRMLNode)
void TVRMLScalarInterpolator::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(key, ReadMFFloat)
  VRML_FIELD(keyValue, ReadMFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLScript, TVRMLNode)
void TVRMLScript::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(url, ReadMFString)
  VRML_FIELD(directOutput, ReadSFBool)
  VRML_FIELD(mustEvaluate, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLShape, TVRMLNode)
void TVRMLShape::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // geometry can be a box, a sphere, a face set and so on, classes that have just TVRMLNode in
  // common, so no expected class is passed. Code that uses these two members must check the actual
  // type first.
  VRML_FIELD(appearance, ReadSFNode)
  VRML_FIELD(geometry, ReadSFNode)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLSound, TVRMLNode)
void TVRMLSound::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(direction, ReadSFVec3f)
  VRML_FIELD(intensity, ReadSFFloat)
  VRML_FIELD(location, ReadSFVec3f)
  VRML_FIELD(maxBack, ReadSFFloat)
  VRML_FIELD(maxFront, ReadSFFloat)
  VRML_FIELD(minBack, ReadSFFloat)
  VRML_FIELD(minFront, ReadSFFloat)
  VRML_FIELD(priority, ReadSFFloat)
  VRML_FIELD(source, ReadSFNode)
  VRML_FIELD(spatialize, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLSphere, TVRMLNode)
void TVRMLSphere::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(radius, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLSphereSensor, TVRMLNode)
void TVRMLSphereSensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(autoOffset, ReadSFBool)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_FIELD(offset, ReadSFRotation)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLSpotLight, TVRMLNode)
void TVRMLSpotLight::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(ambientIntensity, ReadSFFloat)
  VRML_FIELD(attenuation, ReadSFVec3f)
  VRML_FIELD(beamWidth, ReadSFFloat)
  VRML_FIELD(color, ReadSFColor)
  VRML_FIELD(cutOffAngle, ReadSFFloat)
  VRML_FIELD(direction, ReadSFVec3f)
  VRML_FIELD(intensity, ReadSFFloat)
  VRML_FIELD(location, ReadSFVec3f)
  VRML_FIELD(on, ReadSFBool)
  VRML_FIELD(radius, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLSwitch, TVRMLNode)
void TVRMLSwitch::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // Like TVRMLLOD, this node keeps its alternatives in a list of its own instead of children.
  // whichChoice is stored as read and is not compared with the size of choice, so it has to be
  // checked before it is used as an index.
  VRML_FIELD(choice, ReadMFNode)
  VRML_FIELD(whichChoice, ReadSFInt32)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLText, TVRMLNode)
void TVRMLText::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The member is called string to match the field name, so inside this class the unqualified word
  // means the member and not the type std::string.
  VRML_FIELD(string, ReadMFString)
  VRML_FIELD(fontStyle, ReadSFNode)
  VRML_FIELD(length, ReadMFFloat)
  VRML_FIELD(maxExtent, ReadSFFloat)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLTextureCoordinate, TVRMLNode)
void TVRMLTextureCoordinate::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(point, ReadMFVec2f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLTextureTransform, TVRMLNode)
void TVRMLTextureTransform::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The same names as in TVRMLTransform, but for two dimensions: rotation is one angle instead of
  // an axis with an angle, and the others are 2D vectors.
  VRML_FIELD(center, ReadSFVec2f)
  VRML_FIELD(rotation, ReadSFFloat)
  VRML_FIELD(scale, ReadSFVec2f)
  VRML_FIELD(translation, ReadSFVec2f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLTimeSensor, TVRMLNode)
void TVRMLTimeSensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // Narrowing to float limits large values. Near 1000000000, a size that times in seconds since
  // 1970 reach, neighbouring floats are 64 apart, so differences smaller than that can vanish.
  VRML_TIME_FIELD(cycleInterval)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_FIELD(loop, ReadSFBool)
  VRML_TIME_FIELD(startTime)
  VRML_TIME_FIELD(stopTime)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLTouchSensor, TVRMLNode)
void TVRMLTouchSensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(enabled, ReadSFBool)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLTransform, TVRMLParentNode)
void TVRMLTransform::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  // The values are stored separately and not combined into a matrix here, because the fields may
  // come in any order and the combination has to wait until the node is complete.
  VRML_FIELD(center, ReadSFVec3f)
  VRML_FIELD(rotation, ReadSFRotation)
  VRML_FIELD(scale, ReadSFVec3f)
  VRML_FIELD(scaleOrientation, ReadSFRotation)
  VRML_FIELD(translation, ReadSFVec3f)
  VRML_FIELD(bboxCenter, ReadSFVec3f)
  VRML_FIELD(bboxSize, ReadSFVec3f)
  VRML_BASE(TVRMLParentNode);
}

KV_IMPLEMENT_CLASS(TVRMLViewpoint, TVRMLNode)
void TVRMLViewpoint::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(fieldOfView, ReadSFFloat)
  VRML_FIELD(jump, ReadSFBool)
  VRML_FIELD(orientation, ReadSFRotation)
  VRML_FIELD(position, ReadSFVec3f)
  VRML_FIELD(description, ReadSFString)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLVisibilitySensor, TVRMLNode)
void TVRMLVisibilitySensor::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(center, ReadSFVec3f)
  VRML_FIELD(enabled, ReadSFBool)
  VRML_FIELD(size, ReadSFVec3f)
  VRML_BASE(TVRMLNode);
}

KV_IMPLEMENT_CLASS(TVRMLWorldInfo, TVRMLNode)
void TVRMLWorldInfo::ReadField(TVRMLReader& Reader, std::string_view FieldName) {
  VRML_FIELD(info, ReadMFString)
  VRML_FIELD(title, ReadSFString)
  VRML_BASE(TVRMLNode);
}

namespace {
// Gives the node classes a creation function of one common type that can be kept in a table. T
// needs a constructor that takes the key. The node comes from new and no pointer to it is kept
// here, so it is the caller's to manage.
template <class T>
TVRMLNode* CreateNodeOf(const std::string& Key) {
  return new T(Key);
}
// Takes the class information and the creation function from the same T, so the two cannot
// disagree. The type name is the one part written by hand; it is the VRML name without the TVRML
// prefix.
template <class T>
TVRMLNodeClass Entry(const char* TypeName) {
  return {TypeName, &T::StaticClassInfo(), &CreateNodeOf<T>};
}
}  // namespace

// Registers the node types that a file can name. TVRMLNode and TVRMLParentNode are left out
// because they are just base classes. A new node class needs an entry here besides its
// KV_IMPLEMENT_CLASS line and its ReadField.
void RegisterVRMLNodeTypes() {
  const TVRMLNodeClass entries[] = {
      Entry<TVRMLAnchor>("Anchor"),
      Entry<TVRMLAppearance>("Appearance"),
      Entry<TVRMLAudioClip>("AudioClip"),
      Entry<TVRMLBackground>("Background"),
      Entry<TVRMLBillboard>("Billboard"),
      Entry<TVRMLBox>("Box"),
      Entry<TVRMLCollision>("Collision"),
      Entry<TVRMLColor>("Color"),
      Entry<TVRMLColorInterpolator>("ColorInterpolator"),
      Entry<TVRMLCone>("Cone"),
      Entry<TVRMLCoordinate>("Coordinate"),
      Entry<TVRMLCoordinateInterpolator>("CoordinateInterpolator"),
      Entry<TVRMLCylinder>("Cylinder"),
      Entry<TVRMLCylinderSensor>("CylinderSensor"),
      Entry<TVRMLDirectionalLight>("DirectionalLight"),
      Entry<TVRMLElevationGrid>("ElevationGrid"),
      Entry<TVRMLExtrusion>("Extrusion"),
      Entry<TVRMLFog>("Fog"),
      Entry<TVRMLFontStyle>("FontStyle"),
      Entry<TVRMLGroup>("Group"),
      Entry<TVRMLImageTexture>("ImageTexture"),
      Entry<TVRMLIndexedFaceSet>("IndexedFaceSet"),
      Entry<TVRMLIndexedLineSet>("IndexedLineSet"),
      Entry<TVRMLInline>("Inline"),
      Entry<TVRMLLOD>("LOD"),
      Entry<TVRMLMaterial>("Material"),
      Entry<TVRMLMovieTexture>("MovieTexture"),
      Entry<TVRMLNavigationInfo>("NavigationInfo"),
      Entry<TVRMLNormal>("Normal"),
      Entry<TVRMLNormalInterpolator>("NormalInterpolator"),
      Entry<TVRMLOrientationInterpolator>("OrientationInterpolator"),
      Entry<TVRMLPixelTexture>("PixelTexture"),
      Entry<TVRMLPlaneSensor>("PlaneSensor"),
      Entry<TVRMLPointLight>("PointLight"),
      Entry<TVRMLPointSet>("PointSet"),
      Entry<TVRMLPositionInterpolator>("PositionInterpolator"),
      Entry<TVRMLProximitySensor>("ProximitySensor"),
      Entry<TVRMLScalarInterpolator>("ScalarInterpolator"),
      Entry<TVRMLScript>("Script"),
      Entry<TVRMLShape>("Shape"),
      Entry<TVRMLSound>("Sound"),
      Entry<TVRMLSphere>("Sphere"),
      Entry<TVRMLSphereSensor>("SphereSensor"),
      Entry<TVRMLSpotLight>("SpotLight"),
      Entry<TVRMLSwitch>("Switch"),
      Entry<TVRMLText>("Text"),
      Entry<TVRMLTextureCoordinate>("TextureCoordinate"),
      Entry<TVRMLTextureTransform>("TextureTransform"),
      Entry<TVRMLTimeSensor>("TimeSensor"),
      Entry<TVRMLTouchSensor>("TouchSensor"),
      Entry<TVRMLTransform>("Transform"),
      Entry<TVRMLViewpoint>("Viewpoint"),
      Entry<TVRMLVisibilitySensor>("VisibilitySensor"),
      Entry<TVRMLWorldInfo>("WorldInfo"),
  };
  // VRML97 defines 54 node types. The check stops the build if an entry is lost or added without
  // adjusting the number, but it does not notice an entry that is listed twice in place of
  // another.
  static_assert(sizeof entries / sizeof entries[0] == 54);
  // The array ends with this function, so the address of e is not valid afterwards. The type names
  // are string literals and stay valid.
  for (const TVRMLNodeClass& e : entries) RegisterNodeType(e);
}
