// The component tree's call orders, checked with a recording component.
#include "engine3d/scenegraph/dx_components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/scenegraph/scenegraph_testing.h"

namespace {

// Shared by all components of a test: each hook appends here, so one sequence shows the order
// across several nodes. Tests clear it again once their tree is built, because building already
// logs entries such as "C.DescendantInserted G1".
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Records every hook as "Name.Hook".
class TLogComponent : public TDXComponent {
  KV_CLASS(TLogComponent, TDXComponent)
 public:
  explicit TLogComponent(TComponent* AOwner) : TDXComponent(AOwner) {}
  // DestroyTree must run here, while the object is still a TLogComponent. Called from the base
  // destructor, the virtual calls would reach TDXComponent's own versions, and the stops, releases
  // and removal announcements of the dying node would not be logged.
  ~TLogComponent() override {
    Add("Destroy");
    DestroyTree();
  }
  // The name is set before the parent so that entries logged by the insertion already carry it.
  // The owner frees the component, which is why callers may drop the returned pointer.
  static TLogComponent* Make(TComponent* Owner, const std::string& Name, TDXComponent* Parent = nullptr) {
    auto* c = new TLogComponent(Owner);
    c->SetName(Name);
    if (Parent) c->SetParent(Parent);
    return c;
  }

  void CreateBuffers() override { Add("CreateBuffers"); }
  void CreateStateBlocks() override { Add("CreateStateBlocks"); }
  void LoadTextures() override { Add("LoadTextures"); }
  void ReleaseBuffers() override { Add("ReleaseBuffers"); }
  void ReleaseStateBlocks() override { Add("ReleaseStateBlocks"); }
  void ReleaseTextures() override { Add("ReleaseTextures"); }
  void Simulate(const TSimInfo& s) override { Add("Simulate " + FloatToStr(s.Time)); }
  void StartSimulation(const TSimInfo& s) override { Add("StartSimulation " + FloatToStr(s.Time)); }
  void StopSimulation() override { Add("StopSimulation"); }
  void PreSimulate() override { Add("PreSimulate"); }
  void StopSound() override { Add("StopSound"); }
  void StartSound() override { Add("StartSound"); }
  void UpdateDerivedParams() override { Add("UpdateDerivedParams"); }
  // Logging before the call to the base shows the climb: an announcement appears at the node where
  // the change happened, then at each ancestor up to the root.
  void DescendantInserted(TDXComponent* c) override {
    Add("DescendantInserted " + c->Name());
    TDXComponent::DescendantInserted(c);
  }
  void DescendantRemoved(TDXComponent* c) override {
    Add("DescendantRemoved " + c->Name());
    TDXComponent::DescendantRemoved(c);
  }
  // A record of its own when it is a root, so that insertion step 7 can be
  // seen to use the parent's record.
  void GetSimInfo(TSimInfo& s) override {
    // A child asks through the base, which passes the question up parent by parent until a root
    // answers with its RootTime.
    if (Parent()) return TDXComponent::GetSimInfo(s);
    s = TSimInfo{};
    s.Time = RootTime;
  }
  double RootTime = 0;

 private:
  // Name() is read at the time of the call, so a hook that ran before SetName would be logged
  // without a name.
  void Add(const std::string& what) { Log().push_back(Name() + "." + what); }
};
KV_IMPLEMENT_CLASS(TLogComponent, TDXComponent)

TDirectSound* FakeSound() {
  // The tree stores, compares and hands on this pointer without looking behind it, so eight bytes
  // are enough. Static storage keeps the address the same on every call, which the pointer
  // comparisons in the tests need.
  alignas(8) static unsigned char s[8];
  return reinterpret_cast<TDirectSound*>(s);
}
TDirectInput* FakeInput() {
  alignas(8) static unsigned char s[8];
  return reinterpret_cast<TDirectInput*>(s);
}

// Every test gets a new FOwner, and deleting it frees what the test left alive. That teardown logs
// entries too, so the log is cleared at the start of each test.
class ComponentTree : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override { delete FOwner; }
  TComponent* FOwner = new TComponent(nullptr);
};

TSimInfo At(double t) {
  TSimInfo s;
  s.Time = t;
  return s;
}

// P runs with all three devices while C and its children are idle and have none, so the stop and
// detach steps log nothing and the record begins with the sound.
TEST_F(ComponentTree, InsertIntoRunningParentFollowsTheEightSteps) {
  auto* parent = TLogComponent::Make(FOwner, "P");
  parent->RootTime = 7;
  parent->SetDirectSound(FakeSound());
  parent->SetDirectInput(FakeInput());
  parent->SetDirect3D(FakeDirect3D());
  parent->StartSoundTree();
  parent->StartSimulationTree(At(7));
  auto* child = TLogComponent::Make(FOwner, "C");
  TLogComponent::Make(FOwner, "G1", child);
  TLogComponent::Make(FOwner, "G2", child);
  Log().clear();

  // C has no old parent, so this is a pure insertion. Starting the simulation is the one walk here
  // that goes first to last (G1 before G2); sound, devices and announcements go last to first. The
  // announcements are logged by P because the walk calls the hook on the new parent, not on C.
  child->SetParent(parent);

  // Sound before simulation; textures, buffers, state blocks in this order
  // on every node (children last to first); the record is the parent's;
  // the subtree is announced in pre-order, children last to first.
  const std::vector<std::string> expected = {
      "C.StartSound", "G2.StartSound", "G1.StartSound",
      "C.LoadTextures", "C.CreateBuffers", "C.CreateStateBlocks",
      "G2.LoadTextures", "G2.CreateBuffers", "G2.CreateStateBlocks",
      "G1.LoadTextures", "G1.CreateBuffers", "G1.CreateStateBlocks",
      "C.UpdateDerivedParams", "C.StartSimulation 7",
      "G1.UpdateDerivedParams", "G1.StartSimulation 7",
      "G2.UpdateDerivedParams", "G2.StartSimulation 7",
      "P.DescendantInserted C", "P.DescendantInserted G2", "P.DescendantInserted G1"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(child->Direct3D(), FakeDirect3D());
  EXPECT_EQ(child->GetChild(1)->DirectSound(), FakeSound());
  EXPECT_TRUE(child->GetChild(0)->Simulating());
}

TEST_F(ComponentTree, MovingARunningChildStopsDetachesAndRestartsIt) {
  auto* a = TLogComponent::Make(FOwner, "A");
  auto* b = TLogComponent::Make(FOwner, "B");
  // Both parents hold the same device, yet the move still releases and reloads C's objects: the
  // removal sets the device to null, so the insertion sees a changed value.
  for (auto* p : {a, b}) {
    p->SetDirect3D(FakeDirect3D());
    p->StartSimulationTree(At(1));
  }
  // B was started with time 1 but now answers 2. "StartSimulation 2" in the expected log therefore
  // proves that a newcomer gets its record from GetSimInfo, not the one its parent was started
  // with.
  b->RootTime = 2;
  auto* c = TLogComponent::Make(FOwner, "C", a);
  Log().clear();

  c->SetParent(b);

  const std::vector<std::string> expected = {
      // Removal from A: stop, device release in reverse, announcement.
      "C.StopSimulation", "C.ReleaseStateBlocks", "C.ReleaseBuffers", "C.ReleaseTextures",
      "A.DescendantRemoved C",
      // Insertion into B: attach again and start with B's record.
      "C.LoadTextures", "C.CreateBuffers", "C.CreateStateBlocks", "C.UpdateDerivedParams",
      "C.StartSimulation 2", "B.DescendantInserted C"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(a->GetChildCount(), 0);
  EXPECT_EQ(b->GetChild(0), c);
}

TEST_F(ComponentTree, SameDirect3DAgainDoesNothing) {
  auto* p = TLogComponent::Make(FOwner, "P");
  TLogComponent::Make(FOwner, "C", p);
  p->SetDirect3D(FakeDirect3D());
  Log().clear();
  // The equal value returns before the child loop, so C is not visited either.
  p->SetDirect3D(FakeDirect3D());
  EXPECT_TRUE(Log().empty());
  // Each node releases in the reverse of its creation order, and P is finished with all three
  // releases before C begins.
  p->SetDirect3D(nullptr);
  const std::vector<std::string> expected = {"P.ReleaseStateBlocks", "P.ReleaseBuffers", "P.ReleaseTextures",
                                             "C.ReleaseStateBlocks", "C.ReleaseBuffers", "C.ReleaseTextures"};
  EXPECT_EQ(Log(), expected);
}

// The tree is R with children A and B, and A1 below A. Simulate, restart and stop simulation go
// first to last; pre-simulate and both sound walks go last to first. Stop sound is the one walk
// that handles children before their parent.
TEST_F(ComponentTree, WalkOrders) {
  auto* r = TLogComponent::Make(FOwner, "R");
  auto* a = TLogComponent::Make(FOwner, "A", r);
  TLogComponent::Make(FOwner, "A1", a);
  TLogComponent::Make(FOwner, "B", r);
  r->StartSimulationTree(At(0));
  r->StartSoundTree();

  struct Case {
    const char* walk;
    void (*run)(TDXComponent*);
    std::vector<std::string> order;
  };
  // The cases share one tree and depend on their order: "start sound" logs something because "stop
  // sound" ran before it, and the last case needs the simulation already stopped.
  const Case cases[] = {
      {"simulate", [](TDXComponent* c) { c->SimulateTree(At(3)); },
       {"R.Simulate 3", "A.Simulate 3", "A1.Simulate 3", "B.Simulate 3"}},
      {"pre-simulate", [](TDXComponent* c) { c->PreSimulateTree(); },
       {"R.PreSimulate", "B.PreSimulate", "A.PreSimulate", "A1.PreSimulate"}},
      {"restart", [](TDXComponent* c) { c->RestartSimulation(At(4)); },
       {"R.StopSimulation", "R.StartSimulation 4", "A.StopSimulation", "A.StartSimulation 4",
        "A1.StopSimulation", "A1.StartSimulation 4", "B.StopSimulation", "B.StartSimulation 4"}},
      {"stop sound", [](TDXComponent* c) { c->StopSoundTree(); },
       {"B.StopSound", "A1.StopSound", "A.StopSound", "R.StopSound"}},
      {"start sound", [](TDXComponent* c) { c->StartSoundTree(); },
       {"R.StartSound", "B.StartSound", "A.StartSound", "A1.StartSound"}},
      {"stop simulation", [](TDXComponent* c) { c->StopSimulationTree(); },
       {"R.StopSimulation", "A.StopSimulation", "A1.StopSimulation", "B.StopSimulation"}},
      {"simulate when stopped", [](TDXComponent* c) { c->SimulateTree(At(5)); }, {}},
  };
  for (const Case& c : cases) {
    Log().clear();
    c.run(r);
    EXPECT_EQ(Log(), c.order) << c.walk;
  }
}

TEST_F(ComponentTree, StartSkipsASubtreeThatAlreadyRuns) {
  auto* r = TLogComponent::Make(FOwner, "R");
  auto* a = TLogComponent::Make(FOwner, "A", r);
  TLogComponent::Make(FOwner, "A1", a);
  // A child may run below an idle parent. When R starts later, the walk reaches A, finds it
  // simulating and returns, so neither A nor A1 receives the record with time 1.
  a->StartSimulationTree(At(0));
  Log().clear();
  r->StartSimulationTree(At(1));
  EXPECT_EQ(Log(), (std::vector<std::string>{"R.UpdateDerivedParams", "R.StartSimulation 1"}));
}

TEST_F(ComponentTree, RootAnswersAnAllZeroRecord) {
  // A plain TDXComponent is needed, since a TLogComponent root answers with its own record. The
  // fields are filled first to show that the answer overwrites them.
  auto* c = new TDXComponent(FOwner);
  TSimInfo s;
  s.Time = 5;
  s.DT = 1;
  s.Paused = true;
  c->GetSimInfo(s);
  EXPECT_TRUE(s == TSimInfo{});
}

TEST_F(ComponentTree, DestroyingAParentFreesChildrenLastFirstAndAnnouncesThem) {
  auto* top = TLogComponent::Make(FOwner, "T");
  auto* p = TLogComponent::Make(FOwner, "P", top);
  auto* a = TLogComponent::Make(FOwner, "A", p);
  TLogComponent::Make(FOwner, "A1", a);
  TLogComponent::Make(FOwner, "B", p);
  Log().clear();
  // P frees B, then A. A frees A1 while still attached to P, so the removal of A1 is announced at
  // A, P and T. P leaves T last, and T alone logs that. No stops or releases appear because
  // nothing runs or holds a device.
  delete p;
  const std::vector<std::string> expected = {
      "P.Destroy",  "B.Destroy",  "P.DescendantRemoved B", "T.DescendantRemoved B",
      "A.Destroy",  "A1.Destroy", "A.DescendantRemoved A1", "P.DescendantRemoved A1",
      "T.DescendantRemoved A1", "P.DescendantRemoved A", "T.DescendantRemoved A",
      "T.DescendantRemoved P"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(top->GetChildCount(), 0);
  // The owner was told of every freed component.
  EXPECT_EQ(FOwner->ComponentCount(), 1);
}

TEST_F(ComponentTree, RemovalAnnouncesPostOrderThenTheChild) {
  auto* p = TLogComponent::Make(FOwner, "P");
  auto* c = TLogComponent::Make(FOwner, "C", p);
  auto* c1 = TLogComponent::Make(FOwner, "C1", c);
  TLogComponent::Make(FOwner, "C11", c1);
  TLogComponent::Make(FOwner, "C2", c);
  Log().clear();
  // C2 comes first as the last child, then C11 before its parent C1, and C at the end. The subtree
  // below C stays together; only the link to P is cut.
  c->SetParent(nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"P.DescendantRemoved C2", "P.DescendantRemoved C11",
                                             "P.DescendantRemoved C1", "P.DescendantRemoved C"}));
  EXPECT_EQ(c->Parent(), nullptr);
}

TEST_F(ComponentTree, SetChildIndexClampsToTheList) {
  struct Case {
    int index;
    std::vector<std::string> order;
  };
  // X starts at position 1 of A, X, B, C. The index counts after X has been taken out: for 2, the
  // list A, B, C becomes A, B, X, C. With four children, -5 becomes 0 and 99 becomes 3.
  const Case cases[] = {
      {-5, {"X", "A", "B", "C"}}, {0, {"X", "A", "B", "C"}}, {2, {"A", "B", "X", "C"}},
      {3, {"A", "B", "C", "X"}},  {99, {"A", "B", "C", "X"}}};
  for (const Case& c : cases) {
    auto* owner = new TComponent(nullptr);
    auto* p = new TDXComponent(owner);
    TDXComponent* x = nullptr;
    for (const char* n : {"A", "X", "B", "C"}) {
      auto* child = new TDXComponent(owner);
      child->SetName(n);
      child->SetParent(p);
      if (std::string(n) == "X") x = child;
    }
    p->SetChildIndex(x, c.index);
    std::vector<std::string> order;
    for (int i = 0; i < p->GetChildCount(); ++i) order.push_back(p->GetChild(i)->Name());
    EXPECT_EQ(order, c.order) << c.index;
    delete owner;
  }
}

TEST_F(ComponentTree, UniqueNameTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> taken;
    std::string expected;
  };
  // The fourth case shows that case is ignored: "camera" and "CAMERA1" block Camera and Camera1,
  // and 2 is the first gap although Camera3 exists. In the last case the bare name is free, so no
  // number is tried.
  const Case cases[] = {{{}, "Camera"},
                        {{"Camera"}, "Camera1"},
                        {{"Camera", "Camera1"}, "Camera2"},
                        {{"camera", "CAMERA1", "Camera3"}, "Camera2"},
                        {{"Camera1"}, "Camera"}};
  for (const Case& c : cases) {
    auto* owner = new TComponent(nullptr);
    // Plain TComponents are enough to block a name, because the search covers the owner's
    // components and not the children in the tree.
    for (const std::string& n : c.taken) (new TComponent(owner))->SetName(n);
    auto* fresh = new TDXComponent(owner);
    TDXComponent::UniqueName("Camera", fresh, owner);
    EXPECT_EQ(fresh->Name(), c.expected);
    delete owner;
  }
}

TEST_F(ComponentTree, FrameNamesFromModelFilesAreAccepted) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {{"Hull_1", true}, {"Mast-Top", true}, {"Deck:Port", true}, {"Sail+Jib", true},
                        {"1Mast", false}, {"-Tip", false},    {"Has Space", false}, {"a.b", false},
                        {"q\"uote", false}};
  for (const Case& c : cases) {
    auto* owner = new TComponent(nullptr);
    auto* frame = new TDXComponent(owner);
    // An accepted name must also work with numbering: a second component asking for "Mast-Top"
    // becomes "Mast-Top1". A refused name is passed to TComponent::SetName, which throws.
    if (c.ok) {
      EXPECT_NO_THROW(TDXComponent::UniqueName(c.name, frame, owner)) << c.name;
      EXPECT_EQ(frame->Name(), c.name);
      auto* second = new TDXComponent(owner);
      TDXComponent::UniqueName(c.name, second, owner);
      EXPECT_EQ(second->Name(), std::string(c.name) + "1");
    } else {
      EXPECT_THROW(frame->SetName(c.name), EComponentError) << c.name;
    }
    delete owner;
  }
}

TEST_F(ComponentTree, ParentInsideOwnSubtreeIsRefused) {
  auto* a = new TDXComponent(FOwner);
  auto* b = new TDXComponent(FOwner);
  b->SetParent(a);
  // The walk up from B reaches A, so A would become a child of its own child. In the next call it
  // matches at the first step. Both throw before any link changes, as the last two checks confirm.
  EXPECT_THROW(a->SetParent(b), EComponentError);
  EXPECT_THROW(a->SetParent(a), EComponentError);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(b->Parent(), a);
}

TEST_F(ComponentTree, AssignCopiesTheSubtree) {
  auto* source = TLogComponent::Make(FOwner, "S");
  auto* s1 = TLogComponent::Make(FOwner, "S1", source);
  TLogComponent::Make(FOwner, "S11", s1);
  TLogComponent::Make(FOwner, "S2", source);
  auto* target = TLogComponent::Make(FOwner, "T");
  TLogComponent::Make(FOwner, "Old", target);

  // The copies are checked by position because Assign sets no names on them. S11 is copied too,
  // since each copy is itself assigned from its original before it joins the target.
  target->Assign(source);

  ASSERT_EQ(target->GetChildCount(), 2);
  EXPECT_EQ(target->GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(target->GetChild(1)->GetChildCount(), 0);
  EXPECT_EQ(FOwner->FindComponent("Old"), nullptr);
  EXPECT_EQ(target->GetChild(0)->Owner(), FOwner);
  // Another class goes to the standard assign, which refuses.
  auto* other = new TDXComponent(FOwner);
  // The classes must match exactly; that TLogComponent derives from TDXComponent does not help.
  EXPECT_THROW(target->Assign(other), EConvertError);
}

TEST_F(ComponentTree, SetParentComponentIgnoresOtherClasses) {
  auto* c = new TDXComponent(FOwner);
  // FOwner is a plain TComponent, so the cast yields null and the parent stays as it was instead
  // of being cleared.
  c->SetParentComponent(FOwner);
  EXPECT_EQ(c->Parent(), nullptr);
  auto* p = new TDXComponent(FOwner);
  c->SetParentComponent(p);
  EXPECT_EQ(c->Parent(), p);
  EXPECT_TRUE(c->HasParent());
}

}  // namespace
