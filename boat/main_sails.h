// TMainSail: the sail set on the mast and the boom. Its reef geometry
// folds the cloth below the boom line onto the boom; an optional gaff
// comes down with the sail; the cloth keeps off the shrouds when the boom
// is eased out; a curve controller trims the sail's shape. TGaff is the
// spar at the head of a gaff main sail.
//
// Units: m, rad. Main thread only.
#pragma once

#include <memory>

#include "boat/elliptic_beams.h"
#include "boat/sails.h"

class TDIControllerRel;

class TGaff : public TEllipticBeam {
  KV_CLASS(TGaff, TEllipticBeam)
 public:
  explicit TGaff(TComponent* AOwner);
  // Height of the gaff's jaw with the sail fully hoisted, m.
  float MaxZ = 0;
};

class TMainSail : public TSail {
  KV_CLASS(TMainSail, TSail)
 public:
  explicit TMainSail(TComponent* AOwner);
  ~TMainSail() override;

  void InsertDXComponent(TDXComponent* Child) override;
  void RemoveDXComponent(TDXComponent* Child) override;
  void UpdateDerivedParams() override;
  void MeasureSetSail(float& MinX, float& MaxAbsY, float& MaxZ, float& MinZ) override;
  void ApplyHoist() override;
  void UpdateShape(const TSimInfo& SimInfo) override;

  // Keeps the cloth behind the shroud line when the boom is eased.
  void ShroudContact();

  TGaff* Gaff() const noexcept { return FGaff; }
  TDIControllerRel& CurveController() const noexcept { return *FCurveController; }

  // ---- published: the shroud line from offset A0 at height 0 to A1 at
  // H1 and on to 0 at H2 (m); the shrouds' angle (rad).
  float A0 = 0, A1 = 0, H1 = 0, H2 = 0, SpreaderRz = 0;

 private:
  void CurveChange(TObject* Sender, float Delta);
  TGaff* FGaff = nullptr;
  std::unique_ptr<TDIControllerRel> FCurveController;
};
