// The ".mesh" file: signature, mesh name, LOD records, appearances.
// Versions 1.0 to 3.0 are read; 3.0 is written. Numbers are little-endian
// and unaligned; a string is a u32 byte count and the bytes.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "engine3d/meshes/d3d_meshes.h"
#include "platform/core/streams.h"

namespace {

constexpr char kSignature3[] = "Korvaal Mesh 3.0";
constexpr char kSignature2[] = "Korvaal Mesh 2.0";
constexpr char kSignature1[] = "Korvaal Mesh 1.0";
constexpr uint32_t kTriangleList = 3;

// Raised where the data ends inside a record or a count cannot fit in
// what is left; the file reader turns it into a message with the file
// name.
KV_EXCEPTION(EMeshFileDamaged, ED3DMeshError)

int64_t Remaining(TStream& Stream) { return Stream.Size() - Stream.Position(); }

void Need(TStream& Stream, uint64_t Count, uint64_t Size) {
  const int64_t left = Remaining(Stream);
  if (left < 0 || (Size != 0 && Count > static_cast<uint64_t>(left) / Size))
    throw EMeshFileDamaged("The mesh data ends early.");
}

uint32_t ReadU32(TStream& Stream) {
  Need(Stream, 1, 4);
  return Stream.ReadValue<uint32_t>();
}

std::string ReadString(TStream& Stream) {
  const uint32_t n = ReadU32(Stream);
  Need(Stream, n, 1);
  std::string s(n, '\0');
  if (n) Stream.ReadBuffer(s.data(), n);
  return s;
}

void WriteString(TStream& Stream, const std::string& S) {
  Stream.WriteValue(static_cast<uint32_t>(S.size()));
  if (!S.empty()) Stream.WriteBuffer(S.data(), static_cast<int64_t>(S.size()));
}

std::string BareFileName(const std::string& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string UnixPath(std::string Path) {
  std::replace(Path.begin(), Path.end(), '\\', '/');
  return Path;
}

}  // namespace

void TD3DMeshLOD::LoadRecord(TStream& Stream, bool Version3, const char* Operation) {
  if (ReadU32(Stream) != kTriangleList)
    throw ED3DMeshError(std::string(Operation) + ": Only triangle lists are supported.");
  const uint32_t format = ReadU32(Stream);
  if (format != kMeshFVF && format != kMeshFVFNoTex)
    throw ED3DMeshError(std::string(Operation) + ": Unsupported vertex format.");
  if (Version3) {
    // Switch values are sizes in pixels: a negative one is no size, and it
    // would feed the arithmetic of inserted LODs values it cannot hold.
    const uint32_t value = ReadU32(Stream);
    if (value > static_cast<uint32_t>(INT32_MAX)) throw EMeshFileDamaged("A level of detail has a negative switch value.");
    SwitchValue = static_cast<int32_t>(value);
  }
  const uint32_t vertexCount = ReadU32(Stream);
  Vertices.clear();
  Faces.clear();
  if (format == kMeshFVF) {
    Need(Stream, vertexCount, sizeof(TD3DMeshVertex));
    Vertices.resize(vertexCount);
    if (vertexCount) Stream.ReadBuffer(Vertices.data(), int64_t(vertexCount) * int64_t(sizeof(TD3DMeshVertex)));
    Flags |= lfTexCoords;
  } else {
    Need(Stream, vertexCount, 24);
    Vertices.resize(vertexCount);
    for (auto& v : Vertices) {
      Stream.ReadBuffer(&v, 24);
      v.u = v.v = 0;
    }
    Flags &= ~lfTexCoords;
  }
  const uint32_t faceCount = ReadU32(Stream);
  Need(Stream, faceCount, sizeof(TD3DMeshFace));
  Faces.resize(faceCount);
  if (faceCount) Stream.ReadBuffer(Faces.data(), int64_t(faceCount) * int64_t(sizeof(TD3DMeshFace)));
  for (const auto& f : Faces)
    for (uint32_t v : f.V)
      if (v >= vertexCount) throw EMeshFileDamaged("A face names a vertex that does not exist.");
  // The writer stores faces sorted by appearance.
  Flags |= lfSorted;
  GeometryChanged();
}

void TD3DMeshLOD::LoadFromStream(TStream& Stream) { LoadRecord(Stream, true, "TD3DMeshLOD.LoadFromStream"); }

void TD3DMeshLOD::LoadFromStream1And2(TStream& Stream, int32_t ASwitchValue) {
  LoadRecord(Stream, false, "TD3DMeshLOD.LoadFromStream1And2");
  SwitchValue = ASwitchValue;
}

void TD3DMeshLOD::SaveToStream(TStream& Stream) const {
  const bool tex = HasTexCoords();
  Stream.WriteValue(kTriangleList);
  Stream.WriteValue(tex ? kMeshFVF : kMeshFVFNoTex);
  Stream.WriteValue(SwitchValue);
  Stream.WriteValue(static_cast<uint32_t>(Vertices.size()));
  if (tex) {
    if (!Vertices.empty())
      Stream.WriteBuffer(Vertices.data(), int64_t(Vertices.size()) * int64_t(sizeof(TD3DMeshVertex)));
  } else {
    for (const auto& v : Vertices) Stream.WriteBuffer(&v, 24);
  }
  Stream.WriteValue(static_cast<uint32_t>(Faces.size()));
  const std::vector<TD3DMeshFace>* faces = &Faces;
  std::vector<TD3DMeshFace> sorted;
  if (!Sorted()) {
    sorted = Faces;
    SortFacesByAppearance(sorted);
    faces = &sorted;
  }
  if (!faces->empty()) Stream.WriteBuffer(faces->data(), int64_t(faces->size()) * int64_t(sizeof(TD3DMeshFace)));
}

void TD3DMesh::ReadAppearances(TStream& Stream, const std::string& Folder) {
  const uint32_t count = ReadU32(Stream);
  // Every entry takes at least two counts and a material.
  Need(Stream, count, 4 + sizeof(D3DMATERIAL8) + 4);
  for (uint32_t i = 0; i < count; ++i) {
    // The appearance joins the list before it is named, so that a name the
    // list already holds is refused.
    auto* appearance = new TD3DAppearance;
    FAppearances->Add(appearance);
    appearance->SetName(ReadString(Stream));
    D3DMATERIAL8 material;
    Need(Stream, 1, sizeof material);
    Stream.ReadBuffer(&material, sizeof material);
    appearance->SetMaterial(material);
    // Only the bare file name is kept: textures lie next to the mesh file.
    const std::string texture = BareFileName(ReadString(Stream));
    appearance->SetTexturePath(texture.empty() ? std::string() : Folder + texture);
  }
}

// Every face must name one of the file's appearances. A file without any
// (geometry only, as meshes built in code are saved) names none, and its
// faces' indices are kept as they are.
void TD3DMesh::CheckFaceAppearances() {
  const uint32_t count = static_cast<uint32_t>(FAppearances->GetCount());
  if (count == 0) return;
  for (int32_t i = 0; i < GetLODCount(); ++i)
    for (const TD3DMeshFace& f : GetLOD(i)->Faces)
      if (f.Appearance >= count) throw EMeshFileDamaged("A face names an appearance that does not exist.");
}

void TD3DMesh::WriteAppearances(TStream& Stream) {
  const int32_t count = FAppearances->GetCount();
  Stream.WriteValue(static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TD3DAppearance* a = FAppearances->GetItem(i);
    WriteString(Stream, a->Name());
    Stream.WriteBuffer(&a->Material(), sizeof(D3DMATERIAL8));
    WriteString(Stream, BareFileName(a->TexturePath()));
  }
}

void TD3DMesh::LoadFromFile(const std::string& FileName) {
  TMemoryStream data;
  {
    TFileStream file(UnixPath(FileName), fmOpenRead | fmShareDenyWrite);
    data.CopyFrom(file, 0);
  }
  data.SetPosition(0);
  try {
    char signature[16];
    std::memset(signature, 'x', sizeof signature);
    data.Read(signature, sizeof signature);
    const std::string_view sig(signature, sizeof signature);
    int version;
    if (sig == kSignature3)
      version = 3;
    else if (sig == kSignature2)
      version = 2;
    else if (sig == kSignature1)
      version = 1;
    else
      throw ED3DMeshError("TD3DMesh.CreateFromFile: Invalid header.");
    SetName(ReadString(data));
    if (version == 1) {
      AddLOD()->LoadFromStream1And2(data, 256);
    } else {
      const uint32_t count = ReadU32(data);
      // A LOD record takes at least 16 bytes (20 in version 3).
      Need(data, count, version == 3 ? 20 : 16);
      int64_t switchValue = count <= 8 ? 256 : (count - 1 < 31 ? int64_t(1) << (count - 1) : INT32_MAX);
      for (uint32_t i = 0; i < count; ++i) {
        TD3DMeshLOD* lod = AddLOD();
        if (version == 3) {
          lod->LoadFromStream(data);
        } else {
          lod->LoadFromStream1And2(data, static_cast<int32_t>(switchValue));
          switchValue /= 2;
        }
      }
    }
    const size_t slash = FileName.find_last_of("/\\");
    ReadAppearances(data, slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1));
    CheckFaceAppearances();
  } catch (const EMeshFileDamaged& e) {
    throw ED3DMeshError("TD3DMesh.CreateFromFile: The file \"" + FileName + "\" is damaged: " + e.Message());
  }
  NotifyChanged();
}

void TD3DMesh::SaveToFile(const std::string& FileName) {
  TMemoryStream data;
  data.WriteBuffer(kSignature3, 16);
  WriteString(data, FName);
  data.WriteValue(static_cast<uint32_t>(GetLODCount()));
  for (int32_t i = 0; i < GetLODCount(); ++i) GetLOD(i)->SaveToStream(data);
  WriteAppearances(data);
  // Written beside the target and renamed over it, so a failed write never
  // leaves a half-written mesh file.
  const std::string target = UnixPath(FileName);
  // The name is unique per process and per save, so that two threads
  // saving one mesh file never write into each other's temporary file.
  static std::atomic<uint64_t> saves{0};
  const std::string temp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++saves);
  try {
    TFileStream file(temp, fmCreate);
    data.SetPosition(0);
    file.CopyFrom(data, 0);
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    throw EFCreateError(RtlConsts::SFCreateError, FileName, std::string("The file could not be replaced."));
  }
}
