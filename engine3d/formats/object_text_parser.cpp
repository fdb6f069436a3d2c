#include "engine3d/formats/object_text_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine3d/formats/object_files.h"
#include "engine3d/formats/scenery_properties.h"
#include "engine3d/meshes/d3d_appearances.h"
#include "engine3d/meshes/d3d_meshes.h"
#include "engine3d/meshes/mesh_manager.h"
#include "engine3d/scenegraph/collision_spheres.h"
#include "engine3d/scenegraph/d3d_frames.h"
#include "foundation/text_scanner.h"
#include "platform/core/content_paths.h"
#include "platform/core/text.h"

namespace {

TMeshVisualFactory gMeshVisualFactory = nullptr;

// The reading mark is the component state that the platform's reader sets;
// this reader sets it the same way.
struct TReadingMark : TComponent {
  static void Set(TComponent& C, bool On) {
    if (On) (C.*(&TReadingMark::IncludeState))(csReading);
    else (C.*(&TReadingMark::ExcludeState))(csReading);
  }
};

[[noreturn]] void UnknownProperty(const std::string& Name) {
  throw ERTTIError("Unknown property \"" + Name + "\"");
}

// The class that a class name of the text stands for; null for unknown
// names (and for environment classes that are not registered).
const TClassInfo* ClassForName(const std::string& Name) {
  static constexpr const char* kFrameNames[] = {"TD3DFrame", "TD3DFileObject", "TD3DObjectType", "TD3DObject"};
  for (const char* n : kFrameNames)
    if (SameText(Name, n)) return &TD3DFrame::StaticClassInfo();
  if (SameText(Name, "TBuoyType")) return GetClass("TBuoy");
  if (SameText(Name, "TScenery")) return GetClass("TScenery");
  return nullptr;
}

bool IsExactly(const TObject& Obj, const char* ClassName) {
  const TClassInfo* c = GetClass(ClassName);
  return c && Obj.ClassType() == c;
}

// ---- inline meshes

// A list of N records in the text: "(" N, then the values, then ")". The
// count is checked against what the rest of the text can hold (at least
// MinChars characters a record) before anything is allocated.
int32_t ReadListCount(TObjectTextRead& Read, size_t MinChars, const char* What) {
  ExpectChar(Read.Cursor, '(');
  SkipTextBlanks(Read.Cursor);
  int64_t n = ReadIntegerValue(Read.Cursor);
  // Divided rather than multiplied: a count near the 64-bit limit must not
  // wrap round to a small product.
  if (n < 0 || static_cast<uint64_t>(n) > Read.Left() / MinChars)
    throw ERTTIError(std::string(What) + " count out of range (" + IntToStr(n) + ").");
  return static_cast<int32_t>(n);
}

void CloseList(TObjectTextRead& Read) {
  ExpectChar(Read.Cursor, ')');
  SkipTextBlanks(Read.Cursor);
}

struct TInlineMesh {
  std::vector<TD3DMeshVertex> Vertices;
  bool HasVertexArray = false;
  std::vector<TD3DMeshFace> Faces;
  std::vector<uint32_t> FaceMaterials;
};

// The vertex array is sized by the first of the three vertex lists; a
// later list may be shorter (the rest stays zero) but not longer.
void SizeVertexArray(TInlineMesh& Mesh, int32_t Count) {
  if (!Mesh.HasVertexArray) {
    Mesh.Vertices.assign(static_cast<size_t>(Count), TD3DMeshVertex{});
    Mesh.HasVertexArray = true;
  } else if (static_cast<size_t>(Count) > Mesh.Vertices.size()) {
    throw ERTTIError("Vertex count out of range (" + IntToStr(Count) + ").");
  }
}

void ReadVectors(TObjectTextRead& Read, TInlineMesh& Mesh, bool Normals) {
  // "0s0s0s" is the shortest vertex the text can hold.
  int32_t n = ReadListCount(Read, 6, "Vertex");
  SizeVertexArray(Mesh, n);
  for (int32_t i = 0; i < n; ++i) {
    TCoord3D& v = Normals ? Mesh.Vertices[static_cast<size_t>(i)].Normal : Mesh.Vertices[static_cast<size_t>(i)].Position;
    v.x = ReadSingleValue(Read.Cursor);
    v.y = ReadSingleValue(Read.Cursor);
    v.z = ReadSingleValue(Read.Cursor);
  }
  CloseList(Read);
}

void ReadTextureCoords(TObjectTextRead& Read, TInlineMesh& Mesh) {
  int32_t n = ReadListCount(Read, 4, "Vertex");
  SizeVertexArray(Mesh, n);
  for (int32_t i = 0; i < n; ++i) {
    Mesh.Vertices[static_cast<size_t>(i)].u = ReadSingleValue(Read.Cursor);
    Mesh.Vertices[static_cast<size_t>(i)].v = ReadSingleValue(Read.Cursor);
  }
  CloseList(Read);
}

void ReadFaces(TObjectTextRead& Read, TInlineMesh& Mesh) {
  // "0 0 0" is the shortest face.
  int32_t n = ReadListCount(Read, 5, "Face");
  Mesh.Faces.assign(static_cast<size_t>(n), TD3DMeshFace{});
  for (TD3DMeshFace& f : Mesh.Faces)
    for (uint32_t& index : f.V) {
      int64_t v = ReadIntegerValue(Read.Cursor);
      if (v < 0 || v > UINT32_MAX) throw ERTTIError("Face index out of range (" + IntToStr(v) + ").");
      index = static_cast<uint32_t>(v);
    }
  CloseList(Read);
}

void ReadColor(TObjectTextRead& Read, D3DCOLORVALUE& C) {
  float v[4];
  ReadSingleTuple(Read.Cursor, 4, v);
  C = {v[0], v[1], v[2], v[3]};
}

std::string TextureFilePath(const std::string& Folder, const std::string& Name) {
  // The name comes from the file: it is resolved below the file's folder
  // (letter case and '\' as on Windows) and may not leave it.
  return ResolveNewContentPath(Folder.empty() ? std::string(".") : Folder, Name);
}

void ReadMaterials(TObjectTextRead& Read, TD3DAppearanceList& Appearances, std::vector<uint32_t>& FaceMaterials) {
  ExpectChar(Read.Cursor, '<');
  SkipTextBlanks(Read.Cursor);
  Appearances.Clear();
  FaceMaterials.clear();
  // Entries beyond the faces of the text are never used; face counts that
  // together exceed what a text of this size can hold are refused, so that
  // many items cannot add up to more memory than the text could describe.
  const size_t textSize = static_cast<size_t>(Read.End - Read.Cursor) + 1;
  while (*Read.Cursor != '>') {
    if (*Read.Cursor == '\0') ExpectChar(Read.Cursor, '>');
    ExpectWord(Read.Cursor, "item");
    // The appearance joins the list before its properties are read, so
    // that a name the list already holds is refused.
    auto* appearance = new TD3DAppearance;
    Appearances.Add(appearance);
    const uint32_t index = static_cast<uint32_t>(Appearances.GetCount() - 1);
    D3DMATERIAL8 material = appearance->Material();
    int64_t faceCount = 0;
    while (!IsEndKeyword(Read.Cursor)) {
      std::string name = ReadPropertyName(Read.Cursor);
      if (SameText(name, "Name")) appearance->SetName(ReadStringValue(Read.Cursor));
      else if (SameText(name, "FaceCount")) faceCount = ReadIntegerValue(Read.Cursor);
      else if (SameText(name, "Power")) material.Power = static_cast<float>(ReadNumberValue(Read.Cursor));
      else if (SameText(name, "Texture")) {
        std::string texture = ReadStringValue(Read.Cursor);
        if (!texture.empty()) appearance->SetTexturePath(TextureFilePath(Read.TexturePath, texture));
      } else if (SameText(name, "Diffuse")) ReadColor(Read, material.Diffuse);
      else if (SameText(name, "Ambient")) ReadColor(Read, material.Ambient);
      else if (SameText(name, "Specular")) ReadColor(Read, material.Specular);
      else if (SameText(name, "Emissive")) ReadColor(Read, material.Emissive);
      else UnknownProperty(name);
    }
    appearance->SetMaterial(material);
    if (faceCount > 0) {
      if (static_cast<uint64_t>(faceCount) > textSize - FaceMaterials.size())
        throw ERTTIError("Face count out of range (" + IntToStr(faceCount) + ").");
      FaceMaterials.insert(FaceMaterials.end(), static_cast<size_t>(faceCount), index);
    }
  }
  ++Read.Cursor;
  SkipTextBlanks(Read.Cursor);
}

void ReadMeshes(TD3DFrame& Frame, TObjectTextRead& Read) {
  ExpectChar(Read.Cursor, '<');
  SkipTextBlanks(Read.Cursor);
  // Once an item had texture coordinates, the later items of the
  // collection are handed over with the flag set too.
  bool hasTexCoords = false;
  while (*Read.Cursor != '>') {
    if (*Read.Cursor == '\0') ExpectChar(Read.Cursor, '>');
    ExpectWord(Read.Cursor, "item");
    if (!gMeshVisualFactory) throw ERTTIError("Meshes: no visual class is registered.");
    TD3DMeshPtr mesh = MeshManager().GetNamedMesh(std::string(), false);
    TInlineMesh data;
    while (!IsEndKeyword(Read.Cursor)) {
      std::string name = ReadPropertyName(Read.Cursor);
      if (SameText(name, "Name")) mesh->SetName(ReadStringValue(Read.Cursor));
      else if (SameText(name, "Vertices")) ReadVectors(Read, data, false);
      else if (SameText(name, "Normals")) ReadVectors(Read, data, true);
      else if (SameText(name, "TextureCoords")) {
        ReadTextureCoords(Read, data);
        hasTexCoords = true;
      } else if (SameText(name, "Faces")) ReadFaces(Read, data);
      else if (SameText(name, "Materials")) ReadMaterials(Read, *mesh->GetAppearances(), data.FaceMaterials);
      else UnknownProperty(name);
    }
    const size_t n = std::min(data.Faces.size(), data.FaceMaterials.size());
    for (size_t i = 0; i < n; ++i) data.Faces[i].Appearance = data.FaceMaterials[i];
    for (const TD3DMeshFace& f : data.Faces)
      for (uint32_t index : f.V)
        if (index >= data.Vertices.size()) throw ERTTIError("Face index out of range (" + IntToStr(index) + ").");
    mesh->SetGeometry(data.Vertices.data(), static_cast<int32_t>(data.Vertices.size()), data.Faces.data(),
                      static_cast<int32_t>(data.Faces.size()), hasTexCoords);
    gMeshVisualFactory(Frame, mesh.Get());
  }
  ++Read.Cursor;
  SkipTextBlanks(Read.Cursor);
}

// ---- collision spheres

void ReadCollisionSpheres(TD3DFrame& Frame, TObjectTextRead& Read) {
  ExpectChar(Read.Cursor, '(');
  SkipTextBlanks(Read.Cursor);
  while (*Read.Cursor != ')') {
    if (*Read.Cursor == '\0') ExpectChar(Read.Cursor, ')');
    ExpectChar(Read.Cursor, '(');
    SkipTextBlanks(Read.Cursor);
    float c[3];
    ReadSingleTuple(Read.Cursor, 3, c);
    float r = ReadSingleValue(Read.Cursor);
    ExpectChar(Read.Cursor, ')');
    SkipTextBlanks(Read.Cursor);
    auto* sphere = new TCollisionSphere(&Frame);
    sphere->SetCentre({c[0], c[1], c[2]});
    sphere->SetRadius(r);
    sphere->SetParent(&Frame);
  }
  ++Read.Cursor;
  SkipTextBlanks(Read.Cursor);
}

void ReadDoubles(TObjectTextRead& Read, int Count, double* Values) {
  float v[16];
  ReadSingleTuple(Read.Cursor, Count, v);
  for (int i = 0; i < Count; ++i) Values[i] = v[i];
}

// ---- buoys

void SetBuoyProperty(TD3DFrame& Buoy, const std::string& Name, TObjectTextRead& Read) {
  // Text labels of older buoy files; the buoy draws no text.
  if (SameText(Name, "FontName")) ReadStringValue(Read.Cursor);
  else if (SameText(Name, "FontHeight") || SameText(Name, "TextCenterX") || SameText(Name, "TextCenterY"))
    ReadNumberValue(Read.Cursor);
  else if (SameText(Name, "FontStyle")) ReadFontStyles(Read.Cursor);
  else if (SameText(Name, "FontColor")) ReadColorValue(Read.Cursor);
  else if (SameText(Name, "TextMaterial")) ReadIntegerValue(Read.Cursor);
  else SetFrameProperty(Buoy, Name, Read);
}

TComponent* ReadObject(TObjectTextRead& Read, TComponent* Instance) {
  if (++Read.Depth > kMaxObjectNesting) throw ERTTIError("Objects nested too deeply.");
  const char*& P = Read.Cursor;
  ExpectWord(P, "object");
  std::string name, className;
  if (!ReadIdentifier(P, className)) throw ERTTIError("Identifier expected.");
  SkipTextBlanks(P);
  if (*P == ':') {
    ++P;
    SkipTextBlanks(P);
    name = std::move(className);
    if (!ReadIdentifier(P, className)) throw ERTTIError("Identifier expected.");
    SkipTextBlanks(P);
  }
  const TClassInfo* cls = ClassForName(className);
  if (!cls) throw ERTTIError("Unknown class type \"" + className + "\"");

  TComponent* obj = Instance;
  // An object made here with no owner belongs to nobody until it is
  // returned: it is freed when the read fails.
  std::unique_ptr<TComponent> unowned;
  if (!obj) {
    obj = CreateComponent(*cls, Read.Owner);
    if (!Read.Owner) unowned.reset(obj);
    if (auto* frame = DynamicCast<TD3DFrame>(obj)) frame->SetOptions(frame->Options() | foFixedMatrix);
  } else if (!obj->InheritsFrom(*cls)) {
    throw ERTTIError("Class types do not match");
  }
  auto* frame = DynamicCast<TD3DFrame>(obj);
  if (!frame) throw ERTTIError("Class types do not match");
  obj->SetName(name);
  TComponent* savedOwner = Read.Owner;
  if (!Read.Owner) Read.Owner = obj;

  const bool isBuoy = IsExactly(*obj, "TBuoy");
  const bool isScenery = IsExactly(*obj, "TScenery");
  TReadingMark::Set(*obj, true);
  try {
    while (!IsEndKeyword(P)) {
      if (IsObjectKeyword(P)) {
        TObjectTextRead nested{P, Read.End, Read.Owner, Read.TexturePath};
        nested.Depth = Read.Depth;
        auto* child = static_cast<TDXComponent*>(ReadObject(nested, nullptr));
        child->SetParent(frame);
        continue;
      }
      std::string property = ReadPropertyName(P);
      if (isBuoy) SetBuoyProperty(*frame, property, Read);
      else if (isScenery) SetSceneryProperty(*frame, property, Read);
      else SetFrameProperty(*frame, property, Read);
    }
  } catch (...) {
    TReadingMark::Set(*obj, false);
    throw;
  }
  TReadingMark::Set(*obj, false);
  Read.Owner = savedOwner;
  if (isScenery) {
    if (auto* target = dynamic_cast<ISceneryReadTarget*>(obj)) target->RebuildTerrain();
  }
  --Read.Depth;
  unowned.release();
  return obj;
}

std::string ReadWholeFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  std::string text(static_cast<size_t>(file.Size()), '\0');
  if (!text.empty()) file.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

}  // namespace

void SetMeshVisualFactory(TMeshVisualFactory Factory) { gMeshVisualFactory = Factory; }
TMeshVisualFactory GetMeshVisualFactory() noexcept { return gMeshVisualFactory; }

void SetFrameProperty(TD3DFrame& Frame, const std::string& Name, TObjectTextRead& Read) {
  if (SameText(Name, "CollisionSpheres.Items")) {
    ReadCollisionSpheres(Frame, Read);
  } else if (SameText(Name, "Position")) {
    double p[3];
    ReadDoubles(Read, 3, p);
    Frame.SetPosition({p[0], p[1], p[2]});
  } else if (SameText(Name, "Matrix")) {
    TD3DMatrixDbl m;
    ReadDoubles(Read, 16, &m._11);
    Frame.SetLocalMatrix(m);
  } else if (SameText(Name, "CollisionSphere")) {
    float ignored[4];
    ReadSingleTuple(Read.Cursor, 4, ignored);
  } else if (SameText(Name, "Mass")) {
    Frame.SetMass(static_cast<float>(ReadNumberValue(Read.Cursor)));
  } else if (SameText(Name, "CG")) {
    double v[3];
    ReadDoubles(Read, 3, v);
    Frame.SetCG({v[0], v[1], v[2]});
  } else if (SameText(Name, "Inertia")) {
    double v[3];
    ReadDoubles(Read, 3, v);
    Frame.SetInertia({v[0], v[1], v[2]});
  } else if (SameText(Name, "Meshes")) {
    ReadMeshes(Frame, Read);
  } else {
    UnknownProperty(Name);
  }
}

TComponent* RTTIReadObject(const char*& Cursor, TComponent* Instance, TComponent* Owner,
                           const std::string& TexturePath) {
  TObjectTextRead read{Cursor, Cursor + std::strlen(Cursor), Owner, TexturePath};
  // The outermost "object" may be written in any letter case.
  return ReadObject(read, Instance);
}

std::string ExtractFileFolder(const std::string& FileName) {
  size_t slash = FileName.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

namespace {

// Reads the body of a whole file. A syntax error leaves with the place
// where the read stopped, line and column counted from 1 from the start of
// Text (a CR LF pair, a lone CR or a lone LF ends a line); the errors of
// setters pass unchanged.
void ReadFileBody(const std::string& Text, const char*& Cursor, TD3DFrame& Into, const std::string& FileName) {
  try {
    RTTIReadObject(Cursor, &Into, nullptr, ExtractFileFolder(FileName));
  } catch (const ERTTIError& e) {
    if (typeid(e) != typeid(ERTTIError)) throw;
    int64_t line = 1, column = 1;
    for (const char* p = Text.c_str(); p < Cursor && *p; ++p) {
      if (*p == '\n' || (*p == '\r' && p[1] != '\n')) {
        ++line;
        column = 1;
      } else if (*p != '\r') {
        ++column;
      }
    }
    throw ERTTIError(e.Message() + " (line " + IntToStr(line) + ", column " + IntToStr(column) + ")");
  }
}

}  // namespace

void RTTILoad3DObjectFile(TD3DFrame& Frame, const std::string& FileName) {
  std::string text = ReadWholeFile(FileName);
  const char* cursor = text.c_str();
  RTTIRead3DHeader(cursor);
  ReadFileBody(text, cursor, Frame, FileName);
}

void RTTILoadBuoyFile(TD3DFrame& Buoy, const std::string& FileName) {
  std::string text = ReadWholeFile(FileName);
  const char* cursor = text.c_str();
  RTTIReadBuoyHeader(cursor);
  ReadFileBody(text, cursor, Buoy, FileName);
}

void RTTILoadSceneryFile(TD3DFrame& Scenery, const std::string& FileName, TGUID& GUID, uint32_t& Version,
                         TLangText& Desc) {
  std::string text;
  RTTIReadSceneryFile(FileName, text);
  const char* cursor = text.c_str();
  RTTIReadSceneryHeader(cursor, GUID, Version, Desc);
  ReadFileBody(text, cursor, Scenery, FileName);
}
