#include "foundation/notify_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Records every notification as "<receiver> heard <dying>".
struct Node : TNotifyObject {
  Node(std::vector<std::string>& log, std::string name) : Log(log), Name(std::move(name)) {}
  std::vector<std::string>& Log;
  std::string Name;
  // Every node made, with its name, so that a notification can name the
  // dying one: by then its own members are gone.
  static inline std::vector<std::pair<const TNotifyObject*, std::string>>* Registry = nullptr;

 protected:
  void Notification(TNotifyObject* AObject) override {
    std::string who = "?";
    for (const auto& [n, name] : *Registry)
      if (n == AObject) who = name;
    Log.push_back(Name + " heard " + who);
  }
};

bool Holds(const TNotifyObject& owner, const TNotifyObject* other) {
  return owner.Links() && owner.Links()->IndexOf(other) >= 0;
}

class NotifyObjects : public ::testing::Test {
 protected:
  void SetUp() override { Node::Registry = &registry; }
  void TearDown() override { Node::Registry = nullptr; }
  Node* Make(const std::string& name) {
    Node* n = new Node(log, name);
    registry.emplace_back(n, name);
    return n;
  }
  std::vector<std::string> log;
  std::vector<std::pair<const TNotifyObject*, std::string>> registry;
};

}  // namespace

TEST_F(NotifyObjects, DestructionTellsLinkedObjectsInReverseOrderAndUnlinks) {
  Node* a = Make("A");
  Node* b = Make("B");
  Node* c = Make("C");
  a->Link(b);
  a->Link(c);
  b->Link(c);
  delete a;
  EXPECT_EQ(log, (std::vector<std::string>{"C heard A", "B heard A"}));
  EXPECT_FALSE(Holds(*b, a));
  EXPECT_FALSE(Holds(*c, a));
  EXPECT_TRUE(Holds(*b, c));
  EXPECT_TRUE(Holds(*c, b));
  delete b;
  // C's only link was B: its list is freed and nil.
  EXPECT_EQ(c->Links(), nullptr);
  EXPECT_EQ(log.back(), "C heard B");
  delete c;
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(NotifyObjects, LinkingTwiceKeepsOneEntryEachSide) {
  Node* a = Make("A");
  Node* b = Make("B");
  a->Link(b);
  a->Link(b);
  b->Link(a);
  ASSERT_NE(a->Links(), nullptr);
  ASSERT_NE(b->Links(), nullptr);
  EXPECT_EQ(a->Links()->Count(), 1);
  EXPECT_EQ(b->Links()->Count(), 1);
  delete b;
  EXPECT_EQ(log, (std::vector<std::string>{"A heard B"}));
  EXPECT_EQ(a->Links(), nullptr);
  delete a;
}

TEST_F(NotifyObjects, UnlinkedObjectDiesSilently) {
  Node* a = Make("A");
  Node* b = Make("B");
  a->Link(nullptr);
  a->Link(a);
  EXPECT_EQ(a->Links(), nullptr);
  delete a;
  delete b;
  EXPECT_TRUE(log.empty());
}

namespace {
// Frees a partner when it hears of a death, as an owner that frees what it
// bound to the dying object might.
struct Cascade : TNotifyObject {
  TNotifyObject* Partner = nullptr;
  int Heard = 0;

 protected:
  void Notification(TNotifyObject*) override {
    ++Heard;
    TNotifyObject* p = Partner;
    Partner = nullptr;
    delete p;
  }
};
}  // namespace

TEST(NotifyObjectCascade, ObjectFreedDuringNotificationLeavesTheWalkIntact) {
  auto* dying = new TNotifyObject;
  auto* first = new TNotifyObject;
  auto* watcher = new Cascade;
  dying->Link(first);
  dying->Link(watcher);
  watcher->Partner = first;
  delete dying;  // watcher hears first and frees `first`, still linked to `dying`
  EXPECT_EQ(watcher->Heard, 1);
  EXPECT_EQ(watcher->Links(), nullptr);
  delete watcher;
}
