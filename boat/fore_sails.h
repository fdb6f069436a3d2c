// TForeSail: what the jib and the genaker share. Both are sails on a
// swinging boom ahead of the mast that take their trim shape from the
// boom's angle, narrow their chord and their sheets' clew point when
// sheeted in close (inside ±StartScaleRz), bind a port and a starboard
// sheet of their own kind when raised, and stand with their tack on a
// point of the rig (the headstay's jib origin, the bowsprit's end) and
// their boom at the clew's height above it.
//
// Units: m, rad. Main thread only.
#pragma once

#include "boat/sails.h"

class TBoatFrames;
class TSheet;

class TForeSail : public TSail {
  KV_CLASS(TForeSail, TSail)
 public:
  explicit TForeSail(TComponent* AOwner);
  ~TForeSail() override;

  // The trim from the boom and the close-sheeting test, then the sail step.
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  // Unbinds the sheets; raised, binds the container's sheets of the kind
  // (last to first) and puts the boom on the tack point.
  void RaisedChanged() override;
  // The dirty steps: geometry and the placing, trim shape, applied shape
  // with the sheets' clew points, flapping, the chord scaling.
  void UpdateShape(const TSimInfo& SimInfo) override;

  // ---- virtual operations added here
  // Binds a port or starboard sheet of the sail's kind; a second one of a
  // side raises ED3DFrameError; other sheets are ignored.
  virtual void BindSheet(TSheet* Sheet) = 0;
  virtual void UnbindSheets() = 0;
  virtual TSheet* PortSheet() const = 0;
  virtual TSheet* StarboardSheet() const = 0;
  // The point of the rig the tack stands on (container axes, m) and the
  // luff's lean from the vertical towards +x (rad); false, leaving both
  // unwritten, when the rig lacks it.
  virtual bool GetTack(TCoord3DDbl& P, float& Lean) = 0;
  // The trim shape at the boom's absolute angle B (rad).
  virtual float ShapeForBoom(double B) const = 0;
  // The dirty bit of the chord scaling.
  virtual uint16_t ScaleBit() const = 0;
  // Whether the placing also leans the boom by the tack's lean.
  virtual bool LeansBoom() const = 0;
  // The flapping animation of the sail's kind.
  virtual void AnimateSailFlapping(const TSimInfo& SimInfo) { AnimateFlapping(SimInfo); }
  // The boom on the tack point raised by ClewHeight along the luff, the
  // sail ClewHeight below it.
  virtual void PlaceOnRig();

  // The chord factor of the close-sheeting scaling (1 when it does not
  // act).
  float ChordFactor() const;
  TBoatFrames* Container() const;

  // ---- published
  // rad, absolute; 0 switches the scaling off.
  float StartScaleRz = 0;
  // The chord factor at boom angle 0 is 1 − MinScaleFactor; taken within
  // [0, 0.9] so the depth factor 1/f³ stays finite.
  float MinScaleFactor = 0;

  // ---- state
  bool Scaling = false, PrevScaling = false;
  // Height of the clew above the tack, sail axes, m.
  float ClewHeight = 0;

 protected:
  double BoomRz() const;
  // The lowered sail's set geometry: the cloth on or below the foot line
  // folded onto it, the clew's height noted; MaxX gets the greatest x.
  void MeasureFolded(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ, float& MaxX);
};
