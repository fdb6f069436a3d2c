// The tree protocol's call orders, recorded by spy nodes into one log.
#include "overlaygui/d2d_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shared by all tests in this file, so each one clears it just before the calls whose order it
// checks.
std::vector<std::string> g_log;

// Writes one entry per hook call, the hook's short name and then the node's. The null device
// wrappers do no harm, as the base class only stores them.
class TSpy : public TD2DComponent {
 public:
  explicit TSpy(std::string name) : TD2DComponent(nullptr, nullptr, nullptr), Name(std::move(name)) {}
  ~TSpy() override {
    // Must come first: once this destructor has finished, the hooks would resolve to the base
    // class's empty ones and the teardown would leave no entries. It also puts the children's "~"
    // entries before this node's.
    DestroyTree();
    g_log.push_back("~" + Name);
  }
  std::string Name;
  // Starts at -1 so that a node never started differs from one started at time 0.
  double LastStartTime = -1;

 protected:
  void ReleaseDeviceObjects() override { g_log.push_back("release " + Name); }
  void CreateDeviceObjects() override { g_log.push_back("create " + Name); }
  void Simulate(const TSimInfo&) override { g_log.push_back("sim " + Name); }
  void StartSimulation(const TSimInfo& info) override {
    LastStartTime = info.Time;
    g_log.push_back("start " + Name);
  }
  void StopSimulation() override { g_log.push_back("stop " + Name); }
  void PreSimulate() override { g_log.push_back("pre " + Name); }
  void StopSound() override { g_log.push_back("stopsnd " + Name); }
  void StartSound() override { g_log.push_back("startsnd " + Name); }
};

// A root that supplies simulation information, as the loop's host does.
class TInfoRoot : public TSpy {
 public:
  using TSpy::TSpy;
  void GetSimInfo(TSimInfo& info) override {
    info = TSimInfo{};
    info.Time = 42.5;
  }
};

using Log = std::vector<std::string>;

// Root r has the children a and b, in that order, and a has the child a1. Deleting the root frees
// the other three.
struct Tree {
  TSpy* root = new TSpy("r");
  TSpy* a = new TSpy("a");
  TSpy* b = new TSpy("b");
  TSpy* a1 = new TSpy("a1");
  Tree() {
    a->SetParent(root);
    b->SetParent(root);
    a1->SetParent(a);
    g_log.clear();
  }
  ~Tree() { delete root; }
};

TEST(D2DComponentTree, PassesVisitInTheirOrders) {
  Tree t;
  TSimInfo info;
  struct Case {
    const char* name;
    std::function<void()> pass;
    Log expected;
  };
  // The cases share one tree and run in this order, each starting from the flags the previous one
  // left: "release" has something to release only because "create" ran before. An empty log means
  // the root's flag ended the pass at once.
  const std::vector<Case> cases = {
      {"create", [&] { t.root->CreateDeviceObjectsTree(); }, {"create r", "create a", "create a1", "create b"}},
      {"create twice", [&] { t.root->CreateDeviceObjectsTree(); }, {}},
      {"release", [&] { t.root->ReleaseDeviceObjectsTree(); }, {"release b", "release a1", "release a", "release r"}},
      {"release twice", [&] { t.root->ReleaseDeviceObjectsTree(); }, {}},
      {"reset without objects", [&] { t.root->ResetDeviceObjects(); }, {}},
      {"sound", [&] { t.root->StartSoundTree(); }, {"startsnd r", "startsnd b", "startsnd a", "startsnd a1"}},
      {"stop sound", [&] { t.root->StopSoundTree(); }, {"stopsnd b", "stopsnd a1", "stopsnd a", "stopsnd r"}},
      {"pre before start", [&] { t.root->PreSimulateTree(); }, {}},
      {"start", [&] { t.root->StartSimulationTree(info); }, {"start r", "start a", "start a1", "start b"}},
      {"pre", [&] { t.root->PreSimulateTree(); }, {"pre r", "pre b", "pre a", "pre a1"}},
      {"sim", [&] { t.root->SimulateTree(info); }, {"sim r", "sim a", "sim a1", "sim b"}},
      {"restart",
       [&] { t.root->RestartSimulationTree(info); },
       {"stop r", "start r", "stop a", "start a", "stop a1", "start a1", "stop b", "start b"}},
      {"stop", [&] { t.root->StopSimulationTree(); }, {"stop r", "stop a", "stop a1", "stop b"}},
  };
  for (const auto& c : cases) {
    g_log.clear();
    c.pass();
    EXPECT_EQ(g_log, c.expected) << c.name;
  }
}

TEST(D2DComponentTree, ChildOfASkippingParentIsNeverVisited) {
  Tree t;
  TSimInfo info;
  // The parent a is not simulating, so this breaks the rule that a child's flag implies its
  // parent's. The pass must stop at the root and never reach a1.
  t.a1->StartSimulationTree(info);  // not possible through the tree; forced
  g_log.clear();
  t.root->SimulateTree(info);
  EXPECT_TRUE(g_log.empty());
}

TEST(D2DComponentTree, InsertIntoRunningParentTakesItsStates) {
  TInfoRoot root("r");
  root.StartSoundTree();
  root.StartSimulationTree(TSimInfo{});
  auto* c = new TSpy("c");
  g_log.clear();
  c->SetParent(&root);
  // No device objects at the parent: the child gets none either.
  EXPECT_EQ(g_log, (Log{"startsnd c", "start c"}));
  EXPECT_EQ(c->D2DState(), dsSound | dsSimulating);
  // The time comes from the root's GetSimInfo, which InsertChild asks, and not from the empty
  // record the root was started with.
  EXPECT_DOUBLE_EQ(c->LastStartTime, 42.5);
}

TEST(D2DComponentTree, MovingBetweenRunningParentsRestartsEverything) {
  TInfoRoot p("p"), q("q");
  for (TSpy* r : {static_cast<TSpy*>(&p), static_cast<TSpy*>(&q)}) {
    r->StartSoundTree();
    r->CreateDeviceObjectsTree();
    r->StartSimulationTree(TSimInfo{});
  }
  auto* c = new TSpy("c");
  c->SetParent(&p);
  g_log.clear();
  c->SetParent(&q);
  // The first three entries come from p's RemoveChild, the last three from q's InsertChild.
  // InsertChild also runs the stop passes, but they log nothing because the flags are already
  // clear.
  EXPECT_EQ(g_log, (Log{"stop c", "release c", "stopsnd c", "startsnd c", "create c", "start c"}));
  EXPECT_EQ(p.ChildCount(), 0);
  EXPECT_EQ(q.GetChild(0), c);
  EXPECT_EQ(c->Parent(), &q);
}

TEST(D2DComponentTree, RemovedChildLosesAllStates) {
  TInfoRoot p("p");
  p.StartSoundTree();
  p.CreateDeviceObjectsTree();
  p.StartSimulationTree(TSimInfo{});
  TSpy c("c");
  c.SetParent(&p);
  g_log.clear();
  c.SetParent(nullptr);
  EXPECT_EQ(g_log, (Log{"stop c", "release c", "stopsnd c"}));
  EXPECT_EQ(c.D2DState(), 0);
  EXPECT_EQ(p.ChildCount(), 0);
  // With the only child gone there is no list left, and GetChild answers null for index 0.
  EXPECT_EQ(p.GetChild(0), nullptr);
}

TEST(D2DComponentTree, RootReportsZeroSimInfo) {
  TSpy root("r");
  TSpy child("c");
  child.SetParent(&root);
  TSimInfo info;
  // Filled with a non-zero pattern so that any byte GetSimInfo leaves unwritten, padding included,
  // fails the comparison. The child has no answer of its own and passes the question to the root.
  std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
  child.GetSimInfo(info);
  const unsigned char zeros[sizeof(TSimInfo)] = {};
  EXPECT_EQ(std::memcmp(&info, zeros, sizeof info), 0);
  child.SetParent(nullptr);
}

TEST(D2DComponentTree, DestroyStopsThenFreesChildrenLastFirst) {
  auto* root = new TSpy("r");
  auto* a = new TSpy("a");
  auto* b = new TSpy("b");
  a->SetParent(root);
  b->SetParent(root);
  root->StartSimulationTree(TSimInfo{});
  root->CreateDeviceObjectsTree();
  g_log.clear();
  delete root;
  // Simulation stops from the root down, device objects are released from the leaves up, and only
  // then is anything freed. Sound was never started, so it leaves no entry. The "~r" comes last
  // because the root logs it after DestroyTree has freed b and a.
  EXPECT_EQ(g_log, (Log{"stop r", "stop a", "stop b", "release b", "release a", "release r", "~b", "~a", "~r"}));
}

TEST(D2DComponentTree, DestroyingLastChildFreesTheList) {
  TSpy root("r");
  auto* a = new TSpy("a");
  a->SetParent(&root);
  EXPECT_EQ(root.ChildCount(), 1);
  // Deleted while still attached: its teardown calls SetParent(nullptr), which takes it out of the
  // root's list, so the root will not free it a second time.
  delete a;
  EXPECT_EQ(root.ChildCount(), 0);
  EXPECT_EQ(root.GetChild(-1), nullptr);
}

TEST(D2DComponentTree, CannotHangBelowItsOwnDescendant) {
  Tree t;
  // The walk up from a1 passes a and reaches r, so the call is refused before either side is
  // changed.
  t.root->SetParent(t.a1);
  EXPECT_EQ(t.root->Parent(), nullptr);
  EXPECT_EQ(t.a1->ChildCount(), 0);
}

}  // namespace
