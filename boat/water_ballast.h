// TWaterBallast: four ballast tanks in two pairs (1 and 2, 3 and 4; the two
// tanks of a pair on opposite sides), pumped from and to the sea and
// between each other at one mass flow. Command bits (set by the ballast
// instrument, cleared here when nothing more moves):
//   bit 0 tank 1 → 2 and 3 → 4, bit 1 2 → 1 and 4 → 3 (bit 0 wins);
//   bit 2 pair 2 into pair 1, bit 3 pair 1 into pair 2 (bit 2 wins);
//   bit 4 fill from the sea, bit 5 empty into the sea.
// A heel towards the receiving side speeds a side transfer up to three
// times at 45°. The part's mass and centre of gravity follow the contents.
//
// Every transfer is clamped at 0 and at what the tanks hold and can take:
// a pair's room ((capacity A + capacity B)/2 − contents) may be negative,
// which moves nothing; contents read from a file are clamped to [0,
// capacity].
//
// Units: kg, kg/s, m, rad, s. Main thread only.
#pragma once

#include <cstdint>

#include "boat/boat_frame.h"

struct TBallastTank {
  // Centre in the part's coordinates, m.
  TCoord3DDbl Position{};
  float DryMass = 0, Capacity = 0, Content = 0;
};

inline constexpr uint8_t wbAcross12 = 1, wbAcross21 = 2, wbPair2To1 = 4, wbPair1To2 = 8, wbFill = 16, wbEmpty = 32;

class TWaterBallast : public TBoatFrame {
  KV_CLASS(TWaterBallast, TBoatFrame)
 public:
  explicit TWaterBallast(TComponent* AOwner);
  ~TWaterBallast() override;

  void StartSimulation(const TSimInfo& SimInfo) override;
  // The ballast step.
  void Simulate(const TSimInfo& SimInfo) override;
  // One step of DT at heel Heel (rad); true while the pump works.
  bool Step(float DT, double Heel);
  void UpdateMass();

  uint8_t Commands = 0;
  float MassFlow = 0;
  TBallastTank Tanks[4];

  // The transfer operations; each returns the amount moved, kg.
  static float Transfer(TBallastTank& From, TBallastTank& To, float Amount);
  static float MoveToPair(TBallastTank& From, TBallastTank& To, const TBallastTank& Partner, float Amount);
  static float FillPairs(TBallastTank& A, TBallastTank& B, const TBallastTank& C, const TBallastTank& D, float Amount);
  static void Drain(TBallastTank& A, TBallastTank& B, TBallastTank& C, TBallastTank& D, float Amount);

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  template <int I>
  void ReadTank(TReader& Reader);
  template <int I>
  void WriteTank(TWriter& Writer);
  void TellPump(bool Working);
};
