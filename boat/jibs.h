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

#include "boat/fore_sails.h"

class TForeSheetP;
class TForeSheetS;

class TJib : public TForeSail {
  KV_CLASS(TJib, TForeSail)
 public:
  explicit TJib(TComponent* AOwner);
  ~TJib() override;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void UpdateDerivedParams() override;
  void MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) override;
  void BindSheet(TSheet* Sheet) override { AddForesheet(Sheet); }
  void UnbindSheets() override { ForeSheetP = nullptr, ForeSheetS = nullptr; }
  TSheet* PortSheet() const override;
  TSheet* StarboardSheet() const override;
  // The headstay's jib origin and rake.
  bool GetTack(TCoord3DDbl& P, float& Lean) override;
  // 1 − sin B, 0 from π/2 on.
  float ShapeForBoom(double B) const override;
  uint16_t ScaleBit() const override { return sdScaleChord; }
  bool LeansBoom() const override { return false; }

  // Binds a port or starboard fore sheet; a second one of a side raises
  // ED3DFrameError; other sheets are ignored.
  void AddForesheet(TSheet* Sheet);

  // ---- published
  bool RollerJib() const noexcept { return FRollerJib; }
  void SetRollerJib(bool Value);

  // ---- state
  TForeSheetP* ForeSheetP = nullptr;
  TForeSheetS* ForeSheetS = nullptr;

 private:
  bool FRollerJib = false;
};
