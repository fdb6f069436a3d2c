/*
 * Tests reading and writing of mesh files on real files in a temporary folder. TPacker assembles
 * the input bytes without the mesh writer, so a mistake shared by reader and writer would still
 * show. The fixture creates the folder before each test, writes and loads files in it, and removes
 * it afterwards. The tests cover the three format versions, damaged input, the round trip through
 * SaveToFile, and saves that fail or run at the same time.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine3d/meshes/d3d_meshes.h"

namespace {

// Writes mesh files byte by byte, independently of the mesh writer.
struct TPacker {
  // The file built so far. The methods append to it and return the packer, so a record reads as
  // one chain of calls.
  std::string Bytes;
  TPacker& Raw(const std::string& s) {
    Bytes += s;
    return *this;
  }
  TPacker& U32(uint32_t v) {
    // Copies the bytes in the machine's own order, which matches the little-endian format on a
    // little-endian host.
    Bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  TPacker& F32(float v) {
    Bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  TPacker& Str(const std::string& s) { return U32(uint32_t(s.size())).Raw(s); }
  // A LOD of one triangle; version 3 carries the switch value.
  TPacker& Lod(int version, uint32_t format, uint32_t vertices = 3, uint32_t faces = 1, uint32_t badIndex = 0,
               uint32_t appearance = 0, uint32_t switchValue = 77) {
    // 3 is the triangle list code, the only one the reader accepts.
    U32(3).U32(format);
    if (version == 3) U32(switchValue);
    U32(vertices);
    for (uint32_t i = 0; i < vertices; ++i) {
      // Position (i, i², 1) and normal (0, 0, 1), so each vertex can be told apart: vertex 2 has y
      // = 4.
      F32(float(i)).F32(float(i * i)).F32(1).F32(0).F32(0).F32(1);
      // Format 274 adds the two texture coordinates, making 32 bytes a vertex; without them it is
      // 24.
      if (format == 274) F32(0.5f).F32(0.25f);
    }
    U32(faces);
    // A badIndex of 0 stands for no bad index and gives the face its regular third vertex 2.
    for (uint32_t i = 0; i < faces; ++i) U32(0).U32(1).U32(badIndex ? badIndex : 2).U32(appearance);
    return *this;
  }
  TPacker& Appearances(const std::string& texture = "") { return Named({"paint"}, texture); }
  TPacker& Named(const std::vector<std::string>& names, const std::string& texture = "") {
    U32(uint32_t(names.size()));
    for (const std::string& name : names) {
      Str(name);
      // The material is 17 floats, 68 bytes. The fourth is the alpha of the diffuse colour, set
      // apart so that a shifted read is noticed.
      for (int i = 0; i < 17; ++i) F32(i == 3 ? 0.5f : 1.0f);
      Str(texture);
    }
    return *this;
  }
};

// Each test gets a folder of its own, so FolderEntries sees just the files that test left behind.
class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/meshfileXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Dir + "/" + name;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anyone loads it.
    std::ofstream(path, std::ios::binary) << bytes;
    Files.push_back(path);
    return path;
  }
  TD3DMeshPtr Load(const std::string& path) { return TD3DMeshPtr(TD3DMesh::CreateFromFile(path)); }
  std::set<std::string> FolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir)) names.insert(entry.path().filename().string());
    return names;
  }
  std::string Dir;
  std::vector<std::string> Files;
};

TEST_F(MeshFiles, ReadsAllThreeVersions) {
  TPacker v1, v2, v3;
  // Version 1 has no LOD count: its single LOD follows the name at once.
  v1.Raw("Korvaal Mesh 1.0").Str("one").Lod(1, 274).Appearances();
  v2.Raw("Korvaal Mesh 2.0").Str("two").U32(3).Lod(2, 18).Lod(2, 274).Lod(2, 274, 0, 0).Appearances();
  v3.Raw("Korvaal Mesh 3.0").Str("three").U32(1).Lod(3, 274).Appearances("sub\\dir\\wood.png");
  auto m1 = Load(Write("a.mesh", v1.Bytes));
  EXPECT_EQ(m1->GetName(), "one");
  ASSERT_EQ(m1->GetLODCount(), 1);
  // Versions 1 and 2 store no switch value, so the reader supplies it: 256 for the first LOD here,
  // halved for each further one in version 2.
  EXPECT_EQ(m1->GetLOD(0)->SwitchValue, 256);
  EXPECT_EQ(m1->GetLOD(0)->Vertices[2].Position.y, 4);
  EXPECT_EQ(m1->GetLOD(0)->Vertices[1].v, 0.25f);
  EXPECT_TRUE(m1->GetLOD(0)->Sorted());
  auto m2 = Load(Write("b.MESH", v2.Bytes));
  ASSERT_EQ(m2->GetLODCount(), 3);
  EXPECT_EQ(m2->GetLOD(0)->SwitchValue, 256);
  EXPECT_EQ(m2->GetLOD(1)->SwitchValue, 128);
  EXPECT_EQ(m2->GetLOD(2)->SwitchValue, 64);
  EXPECT_FALSE(m2->GetLOD(0)->HasTexCoords());
  // The format without texture coordinates leaves nothing to read for u and v, and the reader sets
  // them to zero.
  EXPECT_EQ(m2->GetLOD(0)->Vertices[1].u, 0);
  EXPECT_TRUE(m2->GetLOD(1)->HasTexCoords());
  EXPECT_EQ(m2->GetLOD(2)->VertexCount(), 0);
  auto m3 = Load(Write("c.mesh", v3.Bytes));
  EXPECT_EQ(m3->GetLOD(0)->SwitchValue, 77);
  auto* app = m3->GetAppearances()->GetItem(0);
  EXPECT_EQ(app->Name(), "paint");
  EXPECT_EQ(app->Material().Diffuse.a, 0.5f);
  EXPECT_EQ(app->TexturePath(), Dir + "/wood.png");  // the bare name next to the file
}

TEST_F(MeshFiles, Version2SwitchValuesForManyLODs) {
  TPacker p;
  p.Raw("Korvaal Mesh 2.0").Str("").U32(10);
  for (int i = 0; i < 10; ++i) p.Lod(2, 18, 0, 0);
  p.U32(0);
  auto m = Load(Write("ten.mesh", p.Bytes));
  ASSERT_EQ(m->GetLODCount(), 10);
  // Above 8 LODs the first value is 2 to the power of count - 1, here 512, so the tenth still gets
  // 1. Starting at 256 it would have come down to 0.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->GetLOD(i)->SwitchValue, 512 >> i);
}

TEST_F(MeshFiles, HeaderAndRecordErrors) {
  struct TCase {
    std::string bytes;
    std::string message;
  };
  // The first entry is one byte short of a signature. The zero bytes after the records keep them
  // long enough that the wrong code is met before the end of the data.
  const TCase cases[] = {
      {"Korvaal Mesh 3.", "TD3DMesh.CreateFromFile: Invalid header."},
      {"korvaal mesh 3.0" + std::string(20, '\0'), "TD3DMesh.CreateFromFile: Invalid header."},
      {TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(1).U32(4).Bytes + std::string(20, '\0'),
       "TD3DMeshLOD.LoadFromStream: Only triangle lists are supported."},
      {TPacker().Raw("Korvaal Mesh 2.0").Str("").U32(1).U32(3).U32(66).Bytes + std::string(20, '\0'),
       "TD3DMeshLOD.LoadFromStream1And2: Unsupported vertex format."},
  };
  for (const auto& c : cases) {
    try {
      Load(Write("bad.mesh", c.bytes));
      ADD_FAILURE() << c.message;
    } catch (const ED3DMeshError& e) {
      // The whole text is compared: these errors pass through the reader without the file name
      // that damage reports carry.
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The file is opened before the reader's own error handling begins, so the stream's exception
  // arrives unchanged.
  EXPECT_THROW(Load(Dir + "/missing.mesh"), EStreamError);
}

TEST_F(MeshFiles, TruncationAtEveryByteHugeCountsAndBadIndicesNameTheFile) {
  TPacker good;
  good.Raw("Korvaal Mesh 3.0").Str("t").U32(2).Lod(3, 274).Lod(3, 18).Appearances("x.bmp");
  // Starts at 16 because a shorter file fails on its signature, with a message that does not name
  // the file. The good file has 355 bytes, so 339 cuts are tried.
  for (size_t n = 16; n < good.Bytes.size(); ++n) {
    const std::string path = Write("cut.mesh", good.Bytes.substr(0, n));
    try {
      Load(path);
      ADD_FAILURE() << "accepted at " << n;
    } catch (const ED3DMeshError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
  }
  // Four entries announce more than the bytes that follow can hold. The fourth is complete, but
  // its face names vertex 3 where only 0 to 2 exist.
  const std::string broken[] = {
      TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(0xFFFFFFFF).Bytes,
      TPacker().Raw("Korvaal Mesh 3.0").U32(0x7FFFFFFF).Bytes,
      TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(1).U32(3).U32(274).U32(1).U32(0x40000000).Bytes,
      TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(1).Lod(3, 274, 3, 1, 3).Appearances().Bytes,
      TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(0).U32(0x10000000).Bytes,
  };
  for (const auto& bytes : broken) {
    const std::string path = Write("huge.mesh", bytes);
    try {
      Load(path);
      ADD_FAILURE();
    } catch (const ED3DMeshError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
  }
}

TEST_F(MeshFiles, RoundTripKeepsRecordsAndWritesVersion3) {
  TPacker p;
  p.Raw("Korvaal Mesh 2.0").Str("boat").U32(2).Lod(2, 274).Lod(2, 18).Appearances("/elsewhere/t.tga");
  auto m = Load(Write("in.mesh", p.Bytes));
  // An unsorted LOD is written sorted; the LOD itself stays as it is.
  TD3DMeshLOD* lod = m->GetLOD(0);
  // The new face has appearance 0 and the first one is changed to 1, so the list is now out of
  // order.
  lod->Faces.push_back({{2, 1, 0}, 0});
  lod->Faces[0].Appearance = 1;
  // The writer trusts this flag and does not look at the order itself; left set, the faces would
  // be written as they stand.
  lod->Flags &= ~lfSorted;
  m->GetAppearances()->Add(new TD3DAppearance);  // the appearance that index 1 names
  const std::string out = Dir + "/out.mesh";
  Files.push_back(out);
  m->SaveToFile(out);
  EXPECT_EQ(lod->Faces[0].Appearance, 1u);
  std::ifstream in(out, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  EXPECT_EQ(head, "Korvaal Mesh 3.0");
  auto back = Load(out);
  EXPECT_EQ(back->GetName(), "boat");
  ASSERT_EQ(back->GetLODCount(), 2);
  // The value that was derived on reading version 2, 256 / 2, is now stored in the file.
  EXPECT_EQ(back->GetLOD(1)->SwitchValue, 128);
  EXPECT_FALSE(back->GetLOD(1)->HasTexCoords());
  // Three vertices of eight floats, 32 bytes each, must come back bit for bit.
  EXPECT_EQ(std::memcmp(back->GetLOD(0)->Vertices.data(), lod->Vertices.data(), 3 * 32), 0);
  EXPECT_EQ(back->GetLOD(0)->Faces[0].Appearance, 0u);
  EXPECT_EQ(back->GetLOD(0)->Faces[1].Appearance, 1u);
  // The texture's original folder is dropped on reading and the folder of the mesh file takes its
  // place.
  EXPECT_EQ(back->GetAppearances()->GetItem(0)->TexturePath(), Dir + "/t.tga");
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"in.mesh", "out.mesh"}));  // no temporary file left
}

TEST_F(MeshFiles, FaceAppearancesSwitchValuesAndNamesAreChecked) {
  struct TCase {
    const char* what;
    std::string bytes;
    std::string message;  // empty: the file loads
  };
  // Builds a one-triangle file in which only the face's appearance index, the appearance names and
  // the switch value vary.
  const auto one = [](uint32_t appearance, std::vector<std::string> names, uint32_t switchValue = 77) {
    return TPacker().Raw("Korvaal Mesh 3.0").Str("").U32(1).Lod(3, 274, 3, 1, 0, appearance, switchValue).Named(names).Bytes;
  };
  // Index 7 loads when the file has no appearances, as there is nothing to check it against.
  // 0x7FFFFFFF is the largest signed value, and one more reads as negative. PAINT collides with
  // paint because names are compared without regard to case.
  const TCase cases[] = {
      {"the one appearance", one(0, {"paint"}), ""},
      {"past the appearances", one(1, {"paint"}), "A face names an appearance that does not exist."},
      {"far past them", one(0xFFFFFFFF, {"paint", "deck"}), "A face names an appearance that does not exist."},
      {"geometry only", one(7, {}), ""},
      {"largest switch value", one(0, {"a"}, 0x7FFFFFFF), ""},
      {"negative switch value", one(0, {"a"}, 0x80000000), "A level of detail has a negative switch value."},
      {"duplicate names", one(0, {"paint", "deck", "PAINT"}), "TD3DAppearance.SetName: Duplicate appearance name"},
      {"empty names repeat", one(0, {"", ""}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("check.mesh", c.bytes);
    try {
      Load(path);
      EXPECT_EQ(c.message, "") << "loaded";
    } catch (const Exception& e) {
      EXPECT_NE(c.message, "") << e.Message();
      // A search and not a comparison, since damage messages are wrapped in a sentence with the
      // file name.
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

// Saving writes a temporary file beside the target and renames it over the
// target: a write that fails half way leaves the old file as it was.
TEST_F(MeshFiles, AFailedSaveKeepsTheOldFile) {
  const std::string path = Write("keep.mesh", TPacker().Raw("Korvaal Mesh 3.0").Str("old").U32(1).Lod(3, 274).Appearances().Bytes);
  const std::string old = TPacker().Raw("Korvaal Mesh 3.0").Str("old").U32(1).Lod(3, 274).Appearances().Bytes;
  TD3DMeshPtr big(new TD3DMesh);
  // 4000 vertices of 32 bytes are 128000 bytes, well past the limit set below.
  std::vector<TD3DMeshVertex> v(4000, TD3DMeshVertex{{1, 2, 3}, {0, 0, 1}, 0, 0});
  const TD3DMeshFace f[] = {{{0, 1, 2}, 0}};
  big->SetGeometry(v.data(), int32_t(v.size()), f, 1, true);
  // Files may not grow past 4 KB for a moment: the write of the 128 KB
  // mesh fails with EFBIG instead of a signal.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit limit{}, before{};
  getrlimit(RLIMIT_FSIZE, &before);
  // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
  // again.
  limit = before;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool raised = false;
  try {
    big->SaveToFile(path);
  } catch (const EStreamError&) {
    raised = true;
  }
  // The limit and the signal action hold for the whole process, so both are put back before the
  // checks and before later tests write files.
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_TRUE(raised);
  std::ifstream in(path, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, old);
  // The temporary file that was cut short must be gone as well.
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"keep.mesh"}));
  EXPECT_EQ(Load(path)->GetName(), "old");
}

// Two threads saving one file never share a temporary file: every save
// succeeds and the file is always one whole mesh.
TEST_F(MeshFiles, ThreadsSavingOneFileDoNotCollide) {
  const std::string path = Dir + "/shared.mesh";
  Files.push_back(path);
  // Counted across both threads, hence atomic.
  std::atomic<int> failures{0};
  auto saver = [&](int triangles) {
    // Each thread saves a mesh of its own; the target path is all they have in common.
    TD3DMeshPtr mesh(new TD3DMesh);
    std::vector<TD3DMeshVertex> v(size_t(triangles) * 3, TD3DMeshVertex{{1, 2, 3}, {0, 0, 1}, 0, 0});
    std::vector<TD3DMeshFace> f;
    // Triangle i uses vertices 3i to 3i + 2, so no vertex is shared and the face count shows whose
    // save it was.
    for (uint32_t i = 0; i < uint32_t(triangles); ++i) f.push_back({{3 * i, 3 * i + 1, 3 * i + 2}, 0});
    mesh->SetGeometry(v.data(), int32_t(v.size()), f.data(), triangles, false);
    for (int i = 0; i < 40; ++i) {
      try {
        // An exception that left the thread function would end the whole program, so it is counted
        // here instead.
        mesh->SaveToFile(path);
      } catch (const Exception&) {
        ++failures;
      }
    }
  };
  std::thread a(saver, 500), b(saver, 700);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // Either save may be the last one. A count other than these two would mean a mixed file.
  const int faces = Load(path)->GetFaceCount(0);
  EXPECT_TRUE(faces == 500 || faces == 700) << faces;
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"shared.mesh"}));
}

}  // namespace
