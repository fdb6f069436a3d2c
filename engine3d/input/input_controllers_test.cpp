/*
 * Checks the controllers with no input device: the tests call the setters and input methods
 * directly, then compare the resulting state and events. A Recorder takes the owner's place and
 * logs value changes and activations in the order they fire. It is declared before the controllers
 * it is attached to, because a controller that is destroyed while active still fires into it. One
 * test expects the process-wide list to be absent at its start, so no test may leave a controller
 * alive.
 */
#include "engine3d/input/input_controllers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Records OnChange and OnActivate of the controllers it is attached to.
struct Recorder {
  struct Change {
    TObject* sender;
    float value;
  };
  std::vector<Change> changes;
  std::vector<std::string> activations;
  std::vector<std::pair<TDIController*, std::string>> names;

  void Attach(TDIController& c, std::string name) {
    c.OnChange = MakeDelegate<&Recorder::Changed>(this);
    c.OnActivate = MakeDelegate<&Recorder::Activated>(this);
    names.emplace_back(&c, std::move(name));
  }
  void Changed(TObject* sender, float value) { changes.push_back({sender, value}); }
  void Activated(TObject* sender) {
    // The log entry is built from Active() inside the handler, so a controller has to store its
    // new state before it fires OnActivate; otherwise on and off would come out swapped.
    auto* c = static_cast<TDIController*>(sender);
    for (auto& [ctrl, name] : names)
      if (ctrl == c) activations.push_back(name + (c->Active() ? " on" : " off"));
  }
};

}  // namespace

TEST(InputController, CreatedDisabledInactiveWithUnitFactor) {
  TDIControllerAbs c;
  // With Min and Max both 0 a new absolute controller has no range: its value stays 0 until a
  // limit is moved.
  EXPECT_FALSE(c.Enabled());
  EXPECT_FALSE(c.Active());
  EXPECT_EQ(c.Group(), 0);
  EXPECT_FALSE(c.Reverse());
  EXPECT_EQ(c.Scale(), 1.0f);
  EXPECT_EQ(c.Sensitivity(), 1.0f);
  EXPECT_EQ(c.Factor(), 1.0f);
  EXPECT_EQ(c.Value(), 0.0f);
  EXPECT_EQ(c.Min(), 0.0f);
  EXPECT_EQ(c.Max(), 0.0f);
}

TEST(InputController, AllControllersInCreationOrder) {
  const TFastList* before = TDIController::AllControllers();
  // Holds only if no controller exists anywhere in the process, globals and earlier tests
  // included.
  EXPECT_EQ(before, nullptr);
  {
    TDIControllerRel a;
    TDIControllerAbs b;
    const TFastList* all = TDIController::AllControllers();
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ((*all)[0], &a);
    EXPECT_EQ((*all)[1], &b);
  }
  EXPECT_EQ(TDIController::AllControllers(), nullptr);
}

TEST(InputController, FactorFollowsScaleSensitivityAndReverse) {
  struct Case {
    float scale, sensitivity;
    bool reverse;
    float factor;
  };
  // The factors are products of binary fractions, such as -3 x 0.25 = -0.75, or 0.75 when
  // reversed, so an exact comparison holds.
  const Case cases[] = {
      {1, 1, false, 1}, {2, 1, true, -2}, {4, 0.5f, false, 2}, {-3, 0.25f, false, -0.75f}, {-3, 0.25f, true, 0.75f},
  };
  for (const Case& c : cases) {
    TDIControllerRel ctrl;
    ctrl.SetScale(c.scale);
    ctrl.SetSensitivity(c.sensitivity);
    ctrl.SetReverse(c.reverse);
    EXPECT_EQ(ctrl.Factor(), c.factor) << c.scale << " " << c.sensitivity << " " << c.reverse;
  }
}

TEST(InputController, RelativeReportsFactorTimesInputOnlyWhenEnabledAndActive) {
  Recorder rec;
  TDIControllerRel c;
  rec.Attach(c, "R");
  c.SetScale(4);
  c.SetSensitivity(0.5f);
  c.Input(1);  // disabled
  c.SetEnabled(true);
  c.Input(1);  // inactive
  c.SetActive(true);
  // Factor is 4 x 0.5 = 2, so 1.5 gives 3 and -0.25 gives -0.5.
  c.Input(1.5f);
  c.Input(-0.25f);
  // Just two changes: the calls made while disabled and while inactive must leave nothing in the
  // log.
  ASSERT_EQ(rec.changes.size(), 2u);
  EXPECT_EQ(rec.changes[0].sender, &c);
  EXPECT_EQ(rec.changes[0].value, 3.0f);
  EXPECT_EQ(rec.changes[1].value, -0.5f);
}

TEST(InputController, ActivationNeedsEnabled) {
  Recorder rec;
  TDIControllerRel c;
  rec.Attach(c, "C");
  c.SetActive(true);
  EXPECT_FALSE(c.Active());
  EXPECT_TRUE(rec.activations.empty());
  c.SetEnabled(true);
  c.SetActive(true);
  c.SetActive(true);
  EXPECT_EQ(rec.activations, (std::vector<std::string>{"C on"}));
  c.SetEnabled(false);  // disabling deactivates first
  EXPECT_FALSE(c.Active());
  EXPECT_EQ(rec.activations, (std::vector<std::string>{"C on", "C off"}));
}

TEST(InputController, GroupKeepsOneActiveMember) {
  Recorder rec;
  TDIControllerRel first, second, loner, other;
  rec.Attach(first, "first");
  rec.Attach(second, "second");
  rec.Attach(loner, "loner");
  rec.Attach(other, "other");
  for (TDIController* c : {static_cast<TDIController*>(&first), static_cast<TDIController*>(&second),
                           static_cast<TDIController*>(&loner), static_cast<TDIController*>(&other)})
    c->SetEnabled(true);
  first.SetGroup(3);
  second.SetGroup(3);
  other.SetGroup(5);
  first.SetActive(true);
  loner.SetActive(true);  // group 0 never deactivates others
  other.SetActive(true);  // another group
  second.SetActive(true);
  // The old member goes off before the new one comes on, so a listener does not see two active
  // members in group 3.
  EXPECT_EQ(rec.activations,
            (std::vector<std::string>{"first on", "loner on", "other on", "first off", "second on"}));
  EXPECT_FALSE(first.Active());
  EXPECT_TRUE(second.Active());
  EXPECT_TRUE(loner.Active());
  EXPECT_TRUE(other.Active());

  // A start value that is neither a place in this list nor -1 shows that both calls write Index.
  int32_t index = 99;
  EXPECT_TRUE(TDIController::FindActiveInGroup(3, index));
  EXPECT_EQ((*TDIController::AllControllers())[index], &second);
  EXPECT_FALSE(TDIController::FindActiveInGroup(4, index));
  EXPECT_EQ(index, -1);

  // Moving the active `other` into group 3, which has an active member,
  // deactivates the moved one.
  rec.activations.clear();
  other.SetGroup(3);
  EXPECT_EQ(rec.activations, (std::vector<std::string>{"other off"}));
  EXPECT_EQ(other.Group(), 3);
  EXPECT_TRUE(second.Active());
  // Moving an active controller into an empty group keeps it active.
  loner.SetGroup(7);
  EXPECT_TRUE(loner.Active());
  EXPECT_EQ(rec.activations.size(), 1u);
}

TEST(InputController, DestroyingAnActiveControllerFiresDeactivation) {
  // Lives outside the inner scope, as the last entry is written by the controller's destructor.
  Recorder rec;
  {
    TDIControllerAbs c;
    rec.Attach(c, "gone");
    c.SetEnabled(true);
    c.SetActive(true);
  }
  EXPECT_EQ(rec.activations, (std::vector<std::string>{"gone on", "gone off"}));
}

TEST(InputController, AbsoluteLimitsKeepTheOrder) {
  Recorder rec;
  TDIControllerAbs c;
  rec.Attach(c, "A");
  c.SetMax(10);
  c.SetValue(5);
  rec.changes.clear();
  c.SetMax(4);
  EXPECT_EQ(c.Value(), 4.0f);
  ASSERT_EQ(rec.changes.size(), 1u);
  EXPECT_EQ(rec.changes[0].value, 4.0f);
  // Min 6 passes Max 4, so Max is raised to 6 and the value follows from 4 to 6 in a single change
  // event. SetMax(2) does the reverse, taking Min and the value down to 2.
  c.SetMin(6);
  EXPECT_EQ(c.Max(), 6.0f);
  EXPECT_EQ(c.Value(), 6.0f);
  c.SetMax(2);
  EXPECT_EQ(c.Min(), 2.0f);
  EXPECT_EQ(c.Value(), 2.0f);
  ASSERT_EQ(rec.changes.size(), 3u);
  EXPECT_EQ(rec.changes[1].value, 6.0f);
  EXPECT_EQ(rec.changes[2].value, 2.0f);
}

TEST(InputController, SetValueLimitsAndFiresOnlyOnChange) {
  struct Case {
    float start, value, stored;
    bool fires;
  };
  // Within Min -1 .. Max 1.
  const Case cases[] = {
      {0, 0, 0, false}, {0, 0.5f, 0.5f, true}, {0, 3, 1, true}, {0, -3, -1, true}, {1, 1.5f, 1, false},
  };
  Recorder rec;
  TDIControllerAbs c;
  rec.Attach(c, "A");
  c.SetMin(-1);
  c.SetMax(1);
  for (const Case& k : cases) {
    // Moving to the start value may itself fire, hence the clear before the call under test.
    c.SetValue(k.start);
    rec.changes.clear();
    c.SetValue(k.value);
    EXPECT_EQ(c.Value(), k.stored) << k.value;
    EXPECT_EQ(rec.changes.size(), k.fires ? 1u : 0u) << k.value;
  }
  rec.changes.clear();
  // The last case left the value at 1, so the checks below must find the value and limits from
  // before the NaN calls.
  c.SetValue(std::numeric_limits<float>::quiet_NaN());
  c.SetMin(std::numeric_limits<float>::quiet_NaN());
  c.SetMax(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(c.Value(), 1.0f);
  EXPECT_EQ(c.Min(), -1.0f);
  EXPECT_EQ(c.Max(), 1.0f);
  EXPECT_TRUE(rec.changes.empty());
}

TEST(InputController, AbsoluteInputAndNormalized) {
  struct Case {
    const char* what;
    bool reverse;
    float scale;
    float start;
    bool normalized;
    float input;
    float expected;
  };
  // With limits -1..1 a position of 0.25 gives -1 + 0.25 x 2 = -0.5, and 0.5 when reversed. The
  // scaled input gives 0.5 - 2 x 0.1 = 0.3; the limited one would reach 2.5 and stops at 1.
  const Case cases[] = {
      {"normalized", false, 1, 0, true, 0.25f, -0.5f},
      {"normalized reversed", true, 1, 0, true, 0.25f, 0.5f},
      {"normalized ignores scale", false, 7, 0, true, 1.0f, 1.0f},
      {"normalized ends", true, 1, 0, true, 1.0f, -1.0f},
      {"input reversed scaled", true, 2, 0.5f, false, 0.1f, 0.3f},
      {"input limited", false, 2, 0.5f, false, 1.0f, 1.0f},
  };
  for (const Case& k : cases) {
    TDIControllerAbs c;
    c.SetMin(-1);
    c.SetMax(1);
    c.SetValue(k.start);
    c.SetReverse(k.reverse);
    c.SetScale(k.scale);
    // Nothing moves while disabled or inactive.
    k.normalized ? c.SetNormalized(k.input) : c.Input(k.input);
    EXPECT_EQ(c.Value(), k.start) << k.what;
    c.SetEnabled(true);
    k.normalized ? c.SetNormalized(k.input) : c.Input(k.input);
    EXPECT_EQ(c.Value(), k.start) << k.what;
    c.SetActive(true);
    k.normalized ? c.SetNormalized(k.input) : c.Input(k.input);
    // 0.1 and 0.3 have no exact float form, so this compares within a few units in the last place.
    EXPECT_FLOAT_EQ(c.Value(), k.expected) << k.what;
  }
}
