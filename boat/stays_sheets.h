// Ropes with roles of their own in the rig. THeadstay is the forestay on
// which the jib is set: it tells where the jib's tack lies and how far the
// stay leans. TSheet trims a sail; its seven classes name the sail and the
// side it serves. A sheet is always a force-feedback rope; it knows the
// point the sailor's hand holds and the point where the rope runs through
// its pulley, and is cleated, held or released by fixing or freeing them.
//
// Trimming (TSheet::Trim) moves rope through the hand point (and the
// pulley while cleated): the run from the sail to the pulley keeps at
// least kMinSheetRun and the hand never passes the rope's end, so the
// whole stays within RopeLength.
//
// Units: m, rad, N. Main thread only.
#pragma once

#include <string>

#include "boat/ropes.h"
#include "platform/core/typinfo.h"

// The shortest run from the sail to the pulley a trim leaves, m.
inline constexpr float kMinSheetRun = 0.1f;

class THeadstay : public TRope {
  KV_CLASS(THeadstay, TRope)
 public:
  explicit THeadstay(TComponent* AOwner) : TRope(AOwner) {}

  // The jib's tack on the stay (the stay's parent's coordinates, m) and
  // the stay's lean from the vertical (rad, towards +x); the origin and 0
  // with fewer than two points.
  void GetJibOrigin(TCoord3DDbl& Point, float& Rake);

  // Distance along the stay from its lower end to the jib's tack, m.
  float JibOrigin = 0;
};

// PullState values.
inline constexpr uint8_t psCleated = 0, psHeld = 1, psReleased = 2;

class TSheet : public TRope {
  KV_CLASS(TSheet, TRope)
 public:
  explicit TSheet(TComponent* AOwner);

  // ---- overrides
  void StartSimulation(const TSimInfo& SimInfo) override;
  void StopSimulation() override;

  // ---- virtual operations added here
  // Compares the trimmed spar angle (the Rz of the frame of point 0) with
  // Target, rad.
  virtual void TestLimit(bool& TooFar, bool& TooClose, float Target) = 0;

  // 0 cleated (hand and pulley fixed), 1 held (hand fixed), 2 released.
  void SetPullState(uint8_t Value);
  uint8_t PullState() const noexcept { return FPullState; }
  // Moves Delta metres of rope out through the hand (negative: hauls in),
  // within the limits above; answers the length that moved.
  float Trim(float Delta);
  // The run from the sail (point 0) to the pulley as the lengths give it,
  // m; 0 without the points.
  float SailRun() const;
  TRopePoint* HandPoint() const noexcept { return FHandPoint; }
  TRopePoint* PulleyPoint() const noexcept { return FPulleyPoint; }
  // The tension at point 0, N (0 without a point).
  float Tension() const;

  // ---- published
  int32_t HandIndex = 0;
  float MaxPullForce = 500;
  int32_t PullyIndex = 0;
  float VServoMax = 0.75f;

 protected:
  // The spar angle the limit test compares.
  virtual float TrimmedAngle() const;
  // The absolute, port and starboard forms.
  void AbsoluteLimit(bool& TooFar, bool& TooClose, float Target, float Margin) const;
  void PortLimit(bool& TooFar, bool& TooClose, float Target, float Margin) const;
  // Without force feedback: both False for the fore and genaker sheets
  // (QuietWithoutFeedback), the absolute form for the others.
  void StarboardLimit(bool& TooFar, bool& TooClose, float Target, float Margin, bool QuietWithoutFeedback) const;

 private:
  void BindPoints();
  TRopePoint* FHandPoint = nullptr;
  TRopePoint* FPulleyPoint = nullptr;
  uint8_t FPullState = psCleated;
};

class TMainsheet : public TSheet {
  KV_CLASS(TMainsheet, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;
};

class TForeSheetP : public TSheet {
  KV_CLASS(TForeSheetP, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;
};

class TForeSheetS : public TSheet {
  KV_CLASS(TForeSheetS, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;
};

class TGenSheetP : public TSheet {
  KV_CLASS(TGenSheetP, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;
};

class TGenSheetS : public TSheet {
  KV_CLASS(TGenSheetS, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;
};

class TSpinSheetP : public TSheet {
  KV_CLASS(TSpinSheetP, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;

 protected:
  float TrimmedAngle() const override;
};

class TSpinSheetS : public TSheet {
  KV_CLASS(TSpinSheetS, TSheet)
 public:
  using TSheet::TSheet;
  void TestLimit(bool& TooFar, bool& TooClose, float Target) override;

 protected:
  float TrimmedAngle() const override;
};

// Binds Sheet as the port or starboard sheet of a pair when it is of the
// pair's classes, asking to be told when it goes; a second sheet of a side
// raises ED3DFrameError Operation + ": Cannot add more than one " + its
// class name. Answers whether Sheet belonged to the pair.
template <class TPort, class TStarboard, class TSheetBase>
bool BindSheetOfSide(TSheetBase* Sheet, TPort*& Port, TStarboard*& Starboard, TComponent* Owner,
                     const char* Operation) {
  auto bind = [&](auto* Typed, auto*& Slot) {
    if (Slot && Slot != Typed)
      throw ED3DFrameError(std::string(Operation) + ": Cannot add more than one " + std::string(Sheet->ClassName()));
    Slot = Typed;
    Typed->FreeNotification(Owner);
  };
  if (auto* p = DynamicCast<TPort>(Sheet)) {
    bind(p, Port);
  } else if (auto* s = DynamicCast<TStarboard>(Sheet)) {
    bind(s, Starboard);
  } else {
    return false;
  }
  return true;
}
