#include "boat/water_ballast.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/fuel_engines.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

static const TPropList* WaterBallastProps() {
  static const TPropList list{
      Prop::Float("MassFlow", &TWaterBallast::MassFlow, &TWaterBallast::MassFlow).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TWaterBallast, TBoatFrame, &WaterBallastProps)

namespace {

float Room(const TBallastTank& A, const TBallastTank& B) {
  return (A.Capacity + B.Capacity) / 2 - (A.Content + B.Content);
}

float NonNegative(float V) { return V > 0 ? V : 0; }

}  // namespace

TWaterBallast::TWaterBallast(TComponent* AOwner) : TBoatFrame(AOwner) { SetRenderFlags(rfManaged); }

TWaterBallast::~TWaterBallast() { DestroyTree(); }

// ---------------------------------------------------------------- streaming

void TWaterBallast::DefineProperties(TFiler& Filer) {
  TBoatFrame::DefineProperties(Filer);
  Filer.DefineProperty("Tank1", MakeDelegate<&TWaterBallast::ReadTank<0>>(this),
                       MakeDelegate<&TWaterBallast::WriteTank<0>>(this), true);
  Filer.DefineProperty("Tank2", MakeDelegate<&TWaterBallast::ReadTank<1>>(this),
                       MakeDelegate<&TWaterBallast::WriteTank<1>>(this), true);
  Filer.DefineProperty("Tank3", MakeDelegate<&TWaterBallast::ReadTank<2>>(this),
                       MakeDelegate<&TWaterBallast::WriteTank<2>>(this), true);
  Filer.DefineProperty("Tank4", MakeDelegate<&TWaterBallast::ReadTank<3>>(this),
                       MakeDelegate<&TWaterBallast::WriteTank<3>>(this), true);
}

template <int I>
void TWaterBallast::ReadTank(TReader& Reader) {
  // Counts past the expected ones are read on and refused below.
  const auto readList = [&Reader](float* Values, int Expected) {
    int n = 0;
    while (!Reader.EndOfList()) {
      const float x = static_cast<float>(Reader.ReadFloat());
      if (n < Expected) Values[n] = x;
      ++n;
    }
    return n;
  };
  float p[3]{}, v[3]{};
  Reader.ReadListBegin();
  Reader.ReadListBegin();
  const int position = readList(p, 3);
  Reader.ReadListEnd();
  const int values = readList(v, 3);
  Reader.ReadListEnd();
  if (position != 3 || values != 3)
    throw ED3DFrameError("TWaterBallast: The tank property \"Tank" + std::to_string(I + 1) +
                         "\" must hold a position of three values and then DryMass, Capacity and Content.");
  TBallastTank& t = Tanks[I];
  t.Position = {p[0], p[1], p[2]};
  t.DryMass = NonNegative(v[0]);
  t.Capacity = NonNegative(v[1]);
  t.Content = std::min(NonNegative(v[2]), t.Capacity);
}

template <int I>
void TWaterBallast::WriteTank(TWriter& Writer) {
  const TBallastTank& t = Tanks[I];
  Writer.WriteListBegin();
  Writer.WriteListBegin();
  Writer.WriteSingle(static_cast<float>(t.Position.x));
  Writer.WriteSingle(static_cast<float>(t.Position.y));
  Writer.WriteSingle(static_cast<float>(t.Position.z));
  Writer.WriteListEnd();
  Writer.WriteSingle(t.DryMass);
  Writer.WriteSingle(t.Capacity);
  Writer.WriteSingle(t.Content);
  Writer.WriteListEnd();
}

// ---------------------------------------------------------------- transfers

float TWaterBallast::Transfer(TBallastTank& From, TBallastTank& To, float Amount) {
  const float moved = NonNegative(std::min({Amount, From.Content, To.Capacity - To.Content}));
  From.Content -= moved;
  To.Content += moved;
  return moved;
}

float TWaterBallast::MoveToPair(TBallastTank& From, TBallastTank& To, const TBallastTank& Partner, float Amount) {
  const float moved = NonNegative(std::min({From.Content, Amount, Room(To, Partner), To.Capacity - To.Content}));
  From.Content -= moved;
  To.Content += moved;
  return moved;
}

float TWaterBallast::FillPairs(TBallastTank& A, TBallastTank& B, const TBallastTank& C, const TBallastTank& D,
                               float Amount) {
  const float a = NonNegative(std::min({Amount, Room(A, C), A.Capacity - A.Content}));
  A.Content += a;
  if (!(a < Amount)) return a;
  const float b = NonNegative(std::min({Amount, Room(B, D), B.Capacity - B.Content}));
  B.Content += b;
  return b;
}

void TWaterBallast::Drain(TBallastTank& A, TBallastTank& B, TBallastTank& C, TBallastTank& D, float Amount) {
  float missing = NonNegative(Amount);
  for (TBallastTank* t : {&A, &B, &C, &D}) {
    const float take = std::min(t->Content, missing);
    t->Content -= take;
    missing -= take;
  }
}

// ---------------------------------------------------------------- simulation

void TWaterBallast::UpdateMass() {
  double mass = 0;
  TCoord3DDbl moment{0, 0, 0};
  for (const TBallastTank& t : Tanks) {
    const double m = double(t.DryMass) + t.Content;
    mass += m;
    moment.x += m * t.Position.x, moment.y += m * t.Position.y, moment.z += m * t.Position.z;
  }
  SetMass(static_cast<float>(mass));
  if (mass > 0) SetCG({moment.x / mass, moment.y / mass, moment.z / mass});
}

void TWaterBallast::StartSimulation(const TSimInfo& SimInfo) {
  TBoatFrame::StartSimulation(SimInfo);
  UpdateMass();
}

bool TWaterBallast::Step(float DT, double Heel) {
  TBallastTank &t1 = Tanks[0], &t2 = Tanks[1], &t3 = Tanks[2], &t4 = Tanks[3];
  const float amount = NonNegative(MassFlow * DT);
  bool pumping = false;
  // Fill from the sea, low side first.
  if (Commands & wbFill) {
    const float got = Heel < 0 ? FillPairs(t1, t3, t2, t4, amount) : FillPairs(t2, t4, t1, t3, amount);
    if (got <= 0.001f)
      Commands &= uint8_t(~wbFill);
    else
      pumping = true;
  }
  // Empty into the sea at twice the flow.
  if (Commands & wbEmpty) {
    if (Heel < 0)
      Drain(t1, t3, t2, t4, 2 * amount);
    else
      Drain(t2, t4, t1, t3, 2 * amount);
    if (t1.Content + t2.Content + t3.Content + t4.Content < 0.001f) Commands = 0;
  }
  // Fore and aft.
  if (Commands & (wbPair2To1 | wbPair1To2)) {
    const uint8_t bit = (Commands & wbPair2To1) ? wbPair2To1 : wbPair1To2;
    const float moved = bit == wbPair2To1 ? MoveToPair(t3, t1, t2, amount) + MoveToPair(t4, t2, t1, amount)
                                          : MoveToPair(t1, t3, t4, amount) + MoveToPair(t2, t4, t3, amount);
    if (moved < 0.001f)
      Commands &= uint8_t(~bit);
    else
      pumping = true;
  }
  // Across, helped by the heel towards the receiving side.
  if (Commands & (wbAcross12 | wbAcross21)) {
    const uint8_t bit = (Commands & wbAcross12) ? wbAcross12 : wbAcross21;
    const double toward = bit == wbAcross12 ? -Heel : Heel;
    const float f =
        static_cast<float>(std::max(1.0, 1 + 8 * std::min(toward, std::numbers::pi / 4) / std::numbers::pi));
    const float moved = bit == wbAcross12 ? Transfer(t1, t2, f * amount) + Transfer(t3, t4, f * amount)
                                          : Transfer(t2, t1, f * amount) + Transfer(t4, t3, f * amount);
    if (moved == 0)
      Commands &= uint8_t(~bit);
    else if (f < 1.001f)
      pumping = true;
  }
  UpdateMass();
  return pumping;
}

void TWaterBallast::TellPump(bool Working) {
  auto* parts = DynamicCast<TBoatFrames>(Parent());
  if (!parts || parts->GetPropulsionUnitCount() == 0) return;
  if (TFuelEngine* engine = parts->GetEngine(0)) engine->SetPumpLoad(Working);
}

void TWaterBallast::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  if (Commands == 0) {
    TellPump(false);
    return;
  }
  const double heel = Boat() ? Boat()->Rx() : 0;
  TellPump(Step(SimInfo.DT, heel));
}
