/*
 * Checks component ownership, naming and notification, the class registry, and collections. The
 * probe class writes to one shared event log when it is notified or destroyed, and tests compare
 * that log with an exact sequence, so the order of calls is tested as well as their content. The
 * fixture empties the log before each of its tests, and a test empties it again after its setup
 * steps to record just the action it studies. The collection tests need no log: their collection
 * counts its own updates.
 */
#include "platform/core/classes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Records destruction and every notification it receives.
class TProbe : public TComponent {
  KV_CLASS(TProbe, TComponent)
 public:
  using TComponent::TComponent;
  // This body runs before the TComponent destructor, so "free X" comes ahead of whatever the base
  // then sends out. From that point virtual calls on this object no longer reach the override
  // below, so a dying probe logs no further notifications of its own.
  ~TProbe() override { Events().push_back("free " + Name()); }
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // AComponent may already be past its own TProbe destructor here. Its name can still be read
    // because it belongs to the TComponent part, which is destroyed later.
    Events().push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
  }
};
KV_IMPLEMENT_CLASS(TProbe, TComponent)

class TOther : public TComponent {
  KV_CLASS(TOther, TComponent)
 public:
  using TComponent::TComponent;
};
KV_IMPLEMENT_CLASS(TOther, TComponent)

class TPoint2 : public TPersistent {
  KV_CLASS(TPoint2, TPersistent)
 public:
  int X = 0;
  void Assign(TPersistent* Source) override {
    // The cast gives null both for a null Source and for an object of another class. Both then go
    // on to the base Assign, which raises the error.
    if (auto* p = DynamicCast<TPoint2>(Source)) {
      X = p->X;
      return;
    }
    TPersistent::Assign(Source);
  }
};
KV_IMPLEMENT_CLASS(TPoint2, TPersistent)

class TCountedItem : public TCollectionItem {
  KV_CLASS(TCountedItem, TCollectionItem)
 public:
  int Value = 0;
  void Assign(TPersistent* Source) override {
    if (auto* i = DynamicCast<TCountedItem>(Source)) {
      Value = i->Value;
      return;
    }
    TCollectionItem::Assign(Source);
  }
  // Passing false reports a change to this item alone, so Update receives the item and not null.
  void Touch() { Changed(false); }
};
KV_IMPLEMENT_CLASS(TCountedItem, TCollectionItem)

class TCountingCollection : public TCollection {
  KV_CLASS(TCountingCollection, TCollection)
 public:
  // The item class given here is what Add() creates, and the static_casts to TCountedItem in the
  // tests depend on it.
  TCountingCollection() : TCollection(TCountedItem::StaticClassInfo()) {}
  int Updates = 0;
  // Null has two meanings: no update yet, or an update of the whole collection. Read it together
  // with Updates.
  TCollectionItem* LastUpdated = nullptr;

 protected:
  void Update(TCollectionItem* Item) override {
    ++Updates;
    LastUpdated = Item;
  }
};
KV_IMPLEMENT_CLASS(TCountingCollection, TCollection)

class ComponentTest : public ::testing::Test {
 protected:
  // The log is one static object for the whole process, so entries written while an earlier test
  // destroyed its probes would otherwise show up in the next one.
  void SetUp() override { Events().clear(); }
};

TEST_F(ComponentTest, AssignFailsWithBothClassNames) {
  TPoint2 a, b;
  b.X = 7;
  a.Assign(&b);
  EXPECT_EQ(a.X, 7);

  TOther other(nullptr);
  struct Case {
    TPersistent* Source;
    const char* Message;
  } cases[] = {
      {&other, "Cannot assign a TOther to a TPoint2."},
      {nullptr, "Cannot assign a nil to a TPoint2."},
  };
  for (const Case& c : cases) {
    try {
      a.Assign(c.Source);
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.Message().c_str(), c.Message);
    }
  }
}

TEST_F(ComponentTest, NamesMustBeIdentifiers) {
  TProbe owner(nullptr);
  // Declared after owner, so it is destroyed first and leaves the owner's list. In the other order
  // the owner would delete an object that lives on the stack.
  TProbe c(&owner);
  struct Case {
    const char* Name;
    bool Valid;
  } cases[] = {
      {"Hull", true},   {"_x9", true},  {"a_B_3", true}, {"", true},  {"9lives", false},
      {"Two words", false}, {"Mast.Top", false}, {"Ölmotor", false}, {"-x", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    if (k.Valid) {
      EXPECT_NO_THROW(c.SetName(k.Name));
      EXPECT_EQ(c.Name(), k.Name);
    } else {
      try {
        c.SetName(k.Name);
        ADD_FAILURE();
      } catch (const EComponentError& e) {
        // The message has two single quotes on each side of the name: 9lives gives ''9lives'' is
        // not a valid component name.
        EXPECT_EQ(e.Message(), std::string("''") + k.Name + "'' is not a valid component name");
      }
    }
  }
}

TEST_F(ComponentTest, NamesAreUniqueWithinTheOwnerIgnoringCase) {
  TProbe owner(nullptr);
  auto* a = new TProbe(&owner);
  auto* b = new TProbe(&owner);
  a->SetName("Rudder");
  try {
    b->SetName("RUDDER");
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named RUDDER already exists");
  }
  // A refused rename must leave the component as it was, here still unnamed.
  EXPECT_EQ(b->Name(), "");
  a->SetName("rudder");  // the same component may change its letter case
  EXPECT_EQ(a->Name(), "rudder");

  // Another owner is another name space.
  TProbe owner2(nullptr);
  TProbe c(&owner2);
  EXPECT_NO_THROW(c.SetName("Rudder"));
  // Moving c into owner now collides.
  EXPECT_THROW(owner.InsertComponent(&c), EComponentError);
  // The refused move must not detach c from its present owner either.
  EXPECT_EQ(c.Owner(), &owner2);
}

TEST_F(ComponentTest, FindComponentIgnoresCase) {
  TProbe owner(nullptr);
  auto* keel = new TProbe(&owner);
  keel->SetName("Keel");
  new TProbe(&owner);  // unnamed
  EXPECT_EQ(owner.FindComponent("keel"), keel);
  EXPECT_EQ(owner.FindComponent("KEEL"), keel);
  EXPECT_EQ(owner.FindComponent("Kee"), nullptr);
  // The owner does hold an unnamed component, but an empty search must not return it.
  EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST_F(ComponentTest, OwnedComponentsAreFreedLastToFirst) {
  {
    auto* owner = new TProbe(nullptr);
    owner->SetName("Owner");
    for (const char* n : {"A", "B", "C"}) (new TProbe(owner))->SetName(n);
    EXPECT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(1)->Name(), "B");
    // With three components the valid indexes are 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(owner->Components(3), EListError);
    Events().clear();
    delete owner;
  }
  // The owner's own line comes first because its destructor body logs before the base destructor
  // frees the children. There are no "-" lines: no child asked for notifications, and the owner's
  // override is already out of reach.
  std::vector<std::string> expected = {"free Owner", "free C", "free B", "free A"};
  EXPECT_EQ(Events(), expected);
}

TEST_F(ComponentTest, OwnerComponentsThatAskedHearOfInsertAndRemove) {
  TProbe owner(nullptr), elsewhere(nullptr);
  owner.SetName("O");
  auto* a = new TProbe(&owner);
  a->SetName("A");
  auto* quiet = new TProbe(&owner);
  quiet->SetName("Quiet");
  auto* watched = new TProbe(&elsewhere);
  watched->SetName("W");
  // Only A asked to be told of anything; Quiet never hears of its
  // siblings, so that an owner of thousands of components does not call
  // every one of them for every insert and remove.
  a->FreeNotification(watched);
  Events().clear();
  // Created without an owner so that it has its name before it is inserted. Created directly in
  // owner, it would be announced while still unnamed.
  auto* b = new TProbe(nullptr);
  b->SetName("B");
  owner.InsertComponent(b);
  EXPECT_EQ(b->Owner(), &owner);
  delete b;
  // On insert and on removal alike, A hears before the owner does. "free B" stands before the
  // removal lines because B's destructor body runs before its base sends them.
  std::vector<std::string> expected = {"A +B", "O +B", "free B", "A -B", "O -B"};
  EXPECT_EQ(Events(), expected);
}

TEST_F(ComponentTest, ListOrderIndexAndNamesStayTrueAcrossRemovals) {
  TProbe owner(nullptr), other(nullptr);
  std::vector<TProbe*> parts;
  for (int i = 0; i < 12; ++i) {
    parts.push_back(new TProbe(&owner));
    parts.back()->SetName("Part" + std::to_string(i));
  }
  // Out of order, from the middle and the ends.
  for (int i : {5, 0, 11, 6, 7, 3}) {
    delete parts[static_cast<size_t>(i)];
    // Clearing the slot instead of erasing it keeps positions in parts equal to the numbers in the
    // names, so parts[8] is still Part8 below.
    parts[static_cast<size_t>(i)] = nullptr;
  }
  std::vector<std::string> left;
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    left.push_back(owner.Components(i)->Name());
    // Each index must match the position in the list after the gaps have closed: Part4 started at
    // 4 and is now at 2.
    EXPECT_EQ(owner.Components(i)->ComponentIndex(), i);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"Part1", "Part2", "Part4", "Part8", "Part9", "Part10"}));
  EXPECT_EQ(owner.FindComponent("part5"), nullptr);
  EXPECT_EQ(owner.FindComponent("PART8"), parts[8]);

  // A rename moves the lookup; the old name is free again.
  parts[8]->SetName("Rudder");
  EXPECT_EQ(owner.FindComponent("part8"), nullptr);
  EXPECT_EQ(owner.FindComponent("rudder"), parts[8]);
  EXPECT_THROW(parts[9]->SetName("RUDDER"), EComponentError);
  EXPECT_NO_THROW(parts[9]->SetName("Part8"));

  // Moving to another owner takes the name along.
  other.InsertComponent(parts[8]);
  // InsertComponent takes the component out of its old owner by itself, and the old owner's name
  // lookup must forget it as well.
  EXPECT_EQ(owner.FindComponent("Rudder"), nullptr);
  EXPECT_EQ(other.FindComponent("Rudder"), parts[8]);
  EXPECT_EQ(parts[8]->ComponentIndex(), 0);
  // A component added after removals goes last.
  auto* late = new TProbe(&owner);
  // Parts 1, 2, 4, 9 and 10 are left in owner, so late gets index 5 of six components.
  EXPECT_EQ(late->ComponentIndex(), owner.ComponentCount() - 1);
}

// Many renames, removals and additions in one owner, checked against a
// plain map of the expected owner of every name: the hashed lookups must
// agree with it after every step (probing past removed entries, growing
// and rebuilding the table).
TEST_F(ComponentTest, NameLookupsAgreeWithAReferenceUnderChurn) {
  TComponent owner(nullptr);
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::vector<TComponent*> alive;
  std::map<std::string, TComponent*> expected;  // lower-cased name
  auto lower = [](std::string n) {
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
  };
  // Varies the case of the first two letters, so number 17 may come out as Part17, part17, PArt17
  // or pArt17. All four share one key in the reference map.
  auto nameOf = [&](int i) {
    std::string n = "Part" + std::to_string(i);
    if (rng() % 2) n[0] = 'p';
    if (rng() % 3 == 0) n[1] = 'A';
    return n;
  };
  for (int step = 0; step < 6000; ++step) {
    // Values 0 to 3 add, 4 to 6 rename and 7 to 9 remove. Additions outweigh removals by about one
    // step in ten, so the owner keeps growing while entries come and go.
    const unsigned op = rng() % 10;
    if (op < 4 || alive.empty()) {
      auto* c = new TComponent(&owner);
      alive.push_back(c);
    } else if (op < 7) {
      TComponent* c = alive[rng() % alive.size()];
      const std::string name = nameOf(static_cast<int>(rng() % 400));
      auto it = expected.find(lower(name));
      // A component that already holds the name does not collide with itself, so a rename that
      // changes just the letter case must succeed.
      const bool taken = it != expected.end() && it->second != c;
      if (taken) {
        EXPECT_THROW(c->SetName(name), EComponentError);
      } else {
        // The old key has to go before SetName, because afterwards Name() returns the new name and
        // the old entry could no longer be found.
        if (!c->Name().empty()) expected.erase(lower(c->Name()));
        c->SetName(name);
        expected[lower(name)] = c;
      }
    } else {
      const size_t i = rng() % alive.size();
      TComponent* c = alive[i];
      // The name must be read before the component is deleted below.
      if (!c->Name().empty()) expected.erase(lower(c->Name()));
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
      delete c;
    }
    // The full comparison runs at steps 499, 999 and so on up to 5999, twelve times in all. It
    // asks for all 400 numbers, so names that are free must also give null.
    if (step % 500 == 499) {
      for (int n = 0; n < 400; ++n) {
        const std::string key = lower("Part" + std::to_string(n));
        auto it = expected.find(key);
        ASSERT_EQ(owner.FindComponent("PART" + std::to_string(n)), it == expected.end() ? nullptr : it->second)
            << "step " << step << " name " << n;
      }
      ASSERT_EQ(owner.ComponentCount(), static_cast<int>(alive.size()));
    }
  }
}

// Numbered names resume where the last search ended and go back to a
// number that has been freed since, also for bases that end in digits.
TEST_F(ComponentTest, FirstFreeNameReusesFreedNumbers) {
  TComponent owner(nullptr);
  // The component is created first and passed along as the one being named, then takes the name
  // that was found.
  auto name = [&](const char* base) {
    auto* c = new TComponent(&owner);
    c->SetName(owner.FirstFreeName(base, c));
    return c;
  };
  std::vector<TComponent*> lights;
  for (int i = 0; i < 5; ++i) lights.push_back(name("Light"));
  EXPECT_EQ(lights[0]->Name(), "Light");
  // The first name has no number and numbering starts at 1, so five calls give Light, Light1,
  // Light2, Light3 and Light4.
  EXPECT_EQ(lights[4]->Name(), "Light4");
  delete lights[2];
  EXPECT_EQ(name("Light")->Name(), "Light2");
  // Light and Light1 to Light4 are all taken again, ignoring case, so the next number is 5. The
  // result keeps the letter case of the base passed in.
  EXPECT_EQ(name("LIGHT")->Name(), "LIGHT5");
  delete lights[0];
  // Once the bare base is free it is preferred to any number.
  EXPECT_EQ(name("light")->Name(), "light");
  // Renaming one away frees its number too.
  lights[3]->SetName("Spare");
  EXPECT_EQ(name("Light")->Name(), "Light3");

  // Base "Lamp2": its numbered names are Lamp21, Lamp22, ...
  TComponent* lamp2 = name("Lamp2");
  TComponent* lamp21 = name("Lamp2");
  name("Lamp2");
  EXPECT_EQ(lamp2->Name(), "Lamp2");
  EXPECT_EQ(lamp21->Name(), "Lamp21");
  delete lamp21;
  EXPECT_EQ(name("Lamp2")->Name(), "Lamp21");
  // A name set directly is respected by the next search.
  (new TComponent(&owner))->SetName("Lamp23");
  // Lamp21 was filled again, Lamp22 is in use and Lamp23 was just set by hand, which leaves 24.
  EXPECT_EQ(name("Lamp2")->Name(), "Lamp24");
  // The component being named does not count against itself.
  EXPECT_EQ(owner.FirstFreeName("Lamp2", lamp2), "Lamp2");
  EXPECT_EQ(owner.FirstFreeName("", nullptr), "");
}

TEST_F(ComponentTest, FreeNotificationAcrossOwnersBothWays) {
  TProbe ownerA(nullptr), ownerB(nullptr);
  ownerA.SetName("OA");
  ownerB.SetName("OB");
  auto* light = new TProbe(&ownerA);
  light->SetName("Light");
  auto* lamp = new TProbe(&ownerB);
  lamp->SetName("Lamp");
  light->FreeNotification(lamp);  // lamp is told when light goes
  Events().clear();
  delete light;
  // The subscriber in the other owner hears first, then the owner of the freed component. OB is
  // not told, since Light was never its component.
  EXPECT_EQ(Events(), (std::vector<std::string>{"free Light", "Lamp -Light", "OA -Light"}));

  // The link is mutual and undone when either side goes first: freeing the
  // subscriber first must leave nothing behind (checked by ASan).
  auto* light2 = new TProbe(&ownerA);
  light2->SetName("Light2");
  auto* lamp2 = new TProbe(&ownerB);
  lamp2->SetName("Lamp2");
  light2->FreeNotification(lamp2);
  delete lamp2;
  // Clearing after lamp2 is gone drops its own lines, so the log below shows only what light2
  // still sends.
  Events().clear();
  delete light2;
  EXPECT_EQ(Events(), (std::vector<std::string>{"free Light2", "OA -Light2"}));
  delete lamp;
}

TEST_F(ComponentTest, FreeNotificationWithinOneOwnerComesThroughTheOwner) {
  auto* owner = new TProbe(nullptr);
  owner->SetName("O");
  auto* a = new TProbe(owner);
  a->SetName("A");
  auto* b = new TProbe(owner);
  b->SetName("B");
  a->FreeNotification(b);
  Events().clear();
  // While the owner is destroyed, both flagged components are announced to
  // the owner's remaining components before they are freed, last first.
  delete owner;
  // The owner's override is gone after "free O", so only the children log. B is announced to A and
  // to itself and then freed. A is then the only one left and hears of itself.
  std::vector<std::string> expected = {"free O", "A -B", "B -B", "free B", "A -A", "free A"};
  EXPECT_EQ(Events(), expected);
}

TEST_F(ComponentTest, DestroyingStateAndDesigning) {
  TProbe owner(nullptr);
  auto* c = new TProbe(&owner);
  EXPECT_FALSE(c->ComponentState().Contains(csDestroying));
  owner.SetDesigning(true);
  EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
  // A component added after the switch must take over the owner's designing state, just as the
  // existing child did.
  auto* late = new TProbe(&owner);
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  // This sets the state without freeing anything: c stays alive and is deleted by its owner at the
  // end of the test.
  c->Destroying();
  EXPECT_TRUE(c->ComponentState().Contains(csDestroying));
}

TEST_F(ComponentTest, RegistryFindsClassesByNameIgnoringCase) {
  RegisterClasses({&TProbe::StaticClassInfo(), &TOther::StaticClassInfo()});
  RegisterClass(TProbe::StaticClassInfo());  // again: nothing happens
  EXPECT_EQ(&FindClass("tprobe"), &TProbe::StaticClassInfo());
  // GetClass answers null for an unknown name where FindClass raises, so callers choose between
  // the two by how they treat a missing class.
  EXPECT_EQ(GetClass("TOTHER"), &TOther::StaticClassInfo());
  EXPECT_EQ(GetClass("TMissing"), nullptr);
  try {
    FindClass("TMissing");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TMissing not found");
  }

  TProbe owner(nullptr);
  TComponent* made = CreateComponent(FindClass("TProbe"), &owner);
  EXPECT_TRUE(made->Is<TProbe>());
  EXPECT_EQ(made->Owner(), &owner);
  // TPoint2 descends from TPersistent and not from TComponent, so it cannot be created as an owned
  // component.
  EXPECT_THROW(CreateComponent(TPoint2::StaticClassInfo(), &owner), EComponentError);

  UnRegisterClass(TOther::StaticClassInfo());
  EXPECT_EQ(GetClass("TOther"), nullptr);
}

TEST(CollectionTest, ItemsIdsIndexAndUpdates) {
  TCountingCollection list;
  auto* a = static_cast<TCountedItem*>(list.Add());
  auto* b = static_cast<TCountedItem*>(list.Add());
  auto* c = static_cast<TCountedItem*>(list.Add());
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(b->Collection(), &list);

  // The order goes from a, b, c to c, a, b, which puts a at index 1. IDs do not change with the
  // order.
  c->SetIndex(0);
  EXPECT_EQ(list.Items(0), c);
  EXPECT_EQ(a->Index(), 1);
  c->SetIndex(99);  // clamped to the last place
  EXPECT_EQ(c->Index(), 2);

  list.Delete(0);  // a
  EXPECT_EQ(list.Count(), 2);
  auto* d = list.Add();
  EXPECT_EQ(d->ID(), 3) << "IDs are never reused";
  // The search goes by ID and not by position: c has ID 2 but now stands at index 1.
  EXPECT_EQ(list.FindItemID(2), c);
  EXPECT_EQ(list.FindItemID(0), nullptr);
  EXPECT_THROW(list.Items(5), EListError);

  list.Updates = 0;
  b->Touch();
  EXPECT_EQ(list.Updates, 1);
  EXPECT_EQ(list.LastUpdated, b);

  list.BeginUpdate();
  list.Add();
  list.Add();
  b->Touch();
  EXPECT_EQ(list.Updates, 1);
  list.EndUpdate();
  EXPECT_EQ(list.Updates, 2) << "one update for the whole batch";
  // Several changes were collected, so the single update names no item and stands for the whole
  // collection.
  EXPECT_EQ(list.LastUpdated, nullptr);

  delete b;  // an item freed directly leaves its collection
  // b, c, d and the two items of the batch make five, and four remain without b.
  EXPECT_EQ(list.Count(), 4);
}

TEST(CollectionTest, AssignCopiesItems) {
  TCountingCollection src, dst;
  for (int v : {4, 5, 6}) static_cast<TCountedItem*>(src.Add())->Value = v;
  // This item must be replaced and not added to: the count after Assign is 3, not 4.
  dst.Add();
  dst.Assign(&src);
  ASSERT_EQ(dst.Count(), 3);
  EXPECT_EQ(static_cast<TCountedItem*>(dst.Items(2))->Value, 6);
  EXPECT_THROW(dst.Assign(nullptr), EConvertError);
}

}  // namespace
