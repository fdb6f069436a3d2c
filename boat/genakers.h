// TGenaker: the large fore sail set flying from the end of the sliding
// bowsprit (the container's TGenakerPole) to the mast. Its parent frame is
// the genaker boom (TGenakerBoom) that swings it. It is not reefed: it
// goes up and down as a whole at 1 per second while the bowsprit runs out
// and in with it, places its tack on the bowsprit's end and its luff on
// the line to the mast, takes its trim shape from its boom's angle,
// narrows its chord when sheeted in close, and flaps with its luff folding
// back behind the tack.
//
// A genaker counts as raised while Hoist > 0: from its first raising step
// it binds the container's genaker sheets (shown and hidden with it) and
// stands on the bowsprit. A rig whose luff cannot reach from the
// bowsprit's end to the mast (the head point has no real height) leaves
// the genaker and its boom where they are.
//
// The genaker takes no part in the boat's state bytes.
//
// Units: m, s, rad. Main thread only.
#pragma once

#include "boat/fore_sails.h"

class TGenSheetP;
class TGenSheetS;

class TGenaker : public TForeSail {
  KV_CLASS(TGenaker, TForeSail)
 public:
  explicit TGenaker(TComponent* AOwner);
  ~TGenaker() override;

  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Up or down at 1 per second, then the fore sail's step.
  void Simulate(const TSimInfo& SimInfo) override;
  void StartSimulation(const TSimInfo& SimInfo) override;
  void MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) override;
  void WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) override;
  void ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) override;
  void BindSheet(TSheet* Sheet) override { AddGenSheet(Sheet); }
  void UnbindSheets() override { GenSheetP = nullptr, GenSheetS = nullptr; }
  TSheet* PortSheet() const override;
  TSheet* StarboardSheet() const override;
  bool GetTack(TCoord3DDbl& P, float& Lean) override { return GetTackPoint(P, Lean); }
  // 1 − sin(B) / 2, 0.5 from π/2 on.
  float ShapeForBoom(double B) const override;
  uint16_t ScaleBit() const override { return sdScaleGenaker; }
  bool LeansBoom() const override { return true; }
  void AnimateSailFlapping(const TSimInfo& SimInfo) override;
  // The bowsprit runs out with the hoist, then the placing.
  void PlaceOnRig() override;

  // The situation's "GenakerRaised": the sail is to be up. Only stored;
  // the frames raise or lower it.
  void SetGenakerRaised(bool Value) { GenakerRaised = Value; }
  // Binds a port or starboard genaker sheet; a second one of a side raises
  // ED3DFrameError; other sheets are ignored.
  void AddGenSheet(TSheet* Sheet);
  // The bowsprit's end (container axes, m) and the lean a of the luff from
  // the vertical towards +x (rad); false, leaving both unwritten, without
  // a mast or bowsprit or when the luff cannot reach the mast.
  bool GetTackPoint(TCoord3DDbl& P, float& A);

  // ---- state
  TGenSheetP* GenSheetP = nullptr;
  TGenSheetS* GenSheetS = nullptr;
  bool GenakerRaised = false;
  // The greatest hoisted x of the set sail, m.
  float MaxX = 0;

 private:
  // Hoist by one raising or lowering step, showing or hiding the sheets.
  void SetRaisingHoist(float Value);
  void ShowSheets(bool Visible);
};
