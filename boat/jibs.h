// TJib: the fore sail set on the headstay, a sail whose parent frame is a
// boom (the jib boom, or a virtual boom that only gives the sail its
// swing). It is lowered along the stay or, as a roller jib, rolled up on
// it; it places itself and its boom on the stay, takes its trim shape from
// the boom angle and narrows its chord and its sheets' clew point when
// sheeted in close to the centre line.
//
// The jib binds the container's fore sheets when it is raised (Hoist
// above 0), so sheeting in close moves their clew points.
//
// Units: m, rad. Main thread only.
#pragma once

#include "boat/sails.h"

class TBoatFrames;
class TForeSheetP;
class TForeSheetS;
class TSheet;

class TJib : public TSail {
  KV_CLASS(TJib, TSail)
 public:
  explicit TJib(TComponent* AOwner);
  ~TJib() override;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void PreSimulate() override;
  void UpdateDerivedParams() override;
  void RaisedChanged() override;
  void MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) override;
  void UpdateShape(const TSimInfo& SimInfo) override;

  // Binds a port or starboard fore sheet; a second one of a side raises
  // ED3DFrameError; other sheets are ignored.
  void AddForesheet(TSheet* Sheet);
  // The chord factor of the close-sheeting scaling (1 when it does not
  // act).
  float ChordFactor() const;
  TBoatFrames* Container() const;

  // ---- published
  bool RollerJib() const noexcept { return FRollerJib; }
  void SetRollerJib(bool Value);
  // rad, absolute; 0 switches the scaling off.
  float StartScaleRz = 0;
  // The chord factor at boom angle 0 is 1 − MinScaleFactor; taken within
  // [0, 0.9] so the depth factor 1/f³ stays finite.
  float MinScaleFactor = 0;

  // ---- state
  TForeSheetP* ForeSheetP = nullptr;
  TForeSheetS* ForeSheetS = nullptr;
  bool Scaling = false, PrevScaling = false;
  float ClewHeight = 0;

 private:
  double BoomRz() const;
  void PlaceOnStay();
  bool FRollerJib = false;
};
