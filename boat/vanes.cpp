#include "boat/vanes.h"

#include <cmath>
#include <numbers>

#include "boat/interpolators.h"
#include "boat/replay_channels.h"
#include "boat/spars.h"
#include "foundation/number_packing.h"
#include "foundation/rounding.h"
#include "platform/core/typinfo.h"

KV_IMPLEMENT_CLASS(TVane, TBoatFrame)

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

TVane::TVane(TComponent* AOwner) : TBoatFrame(AOwner), FReplayTrack(std::make_unique<TValueInterpolator>(true)) {
  DefineRotation(raZ, rlWrap, static_cast<float>(-kPi), static_cast<float>(kPi), 2);
  SetOptions(Options() | foPhysicsBody | foStreamPosition);
}

TVane::~TVane() { DestroyTree(); }

void TVane::SetParent(TDXComponent* NewParent) {
  if (NewParent && !DynamicCast<TMast>(NewParent))
    throw ED3DFrameError("TVane.SetParent: A vane must be a child of a TMast, not of a " +
                         std::string(NewParent->ClassName()) + ".");
  TBoatFrame::SetParent(NewParent);
}

void TVane::Simulate(const TSimInfo& SimInfo) {
  TBoatFrame::Simulate(SimInfo);
  switch (SimMode()) {
    case smPhysics:
      if (auto* mast = DynamicCast<TMast>(Parent())) SetRz(mast->MastheadWindAngle);
      break;
    case smReplay: SetRz(FReplayAngle); break;
    case smRemote:
      if (SimInfo.Time < FRemoteEndTime) SetRz(Rz() + static_cast<double>(FRzRate) * SimInfo.DT);
      break;
    default: break;
  }
}

void TVane::AttachScene() {
  TBoatFrame::AttachScene();
  if (SimMode() != smReplay) return;
  FReplayTrack->Clear();
  const TReplayChannels* list = GetReplayChannels();
  if (const TReplayChannel* c = list ? list->Find(rcVane) : nullptr)
    FillReplayTrack(*list, *c, ReplayStartSimTime(*c, Scene()), *FReplayTrack);
}

void TVane::SimulateReplay(const TSimInfo& SimInfo) {
  if (FReplayTrack->GetPointCount() > 0)
    FReplayAngle = static_cast<float>(FReplayTrack->GetValue(SimInfo.Time - GetReplayStartTime()));
}

float TVane::GetRadius() {
  auto* mast = DynamicCast<TMast>(Parent());
  return mast ? mast->RadiusTopY() : 0.0f;
}

void TVane::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(1)) return;
  *Cursor.Pos++ = static_cast<uint8_t>(FastRound((kPi + Rz()) * 255 / (2 * kPi)) & 0xFF);
}

void TVane::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(1)) return;
  FRemoteEndTime = Info.EndTime;
  const float a = static_cast<float>(*Cursor.Pos++ * 2 * kPi / 255 - kPi);
  FRzRate = AngleRate(static_cast<float>(Rz()), a);
}
