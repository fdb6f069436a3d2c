// TBoat's network state and the smoothing of a remote boat.
//
// The record, little-endian: 0 type and 1 user id (the session's), 2 time
// stamp (f64), 10 flags (u32), 14 position x, y, z (f32, world), 26 Rx, Ry,
// Rz (packed angles), 32 the part container's offset x, y, z (16-bit
// floats); the part states follow when kNetPartsFollow is set.
//
// A remote boat keeps the two newest states A and B and moves towards the
// state inter- or extrapolated at its own simulated time, with velocity and
// rate smoothing whose blend factors grow with the send rate. A state that
// is not newer than B is dropped: taken as the newest it would make the
// boat jump back.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "boat/boat_frames.h"
#include "boat/boats.h"
#include "boat/hulls.h"
#include "environment/scene_reach.h"
#include "foundation/number_packing.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Older states in a row after which a remote boat takes her sender's clock
// to have gone back: a few seconds at any send rate, never reached by
// states that only cross on the way.
constexpr uint16_t kStaleRunLimit = 20;

double WrapPi(double A) {
  if (A < -kPi) A += 2 * kPi;
  if (A > kPi) A -= 2 * kPi;
  return A;
}

void PutF32(uint8_t* P, float V) {
  uint32_t u;
  std::memcpy(&u, &V, 4);
  for (int i = 0; i < 4; ++i) P[i] = static_cast<uint8_t>(u >> (8 * i));
}
float GetF32(const uint8_t* P) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(P[i]) << (8 * i);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
void PutU16(uint8_t* P, uint16_t V) { P[0] = static_cast<uint8_t>(V), P[1] = static_cast<uint8_t>(V >> 8); }
uint16_t GetU16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

}  // namespace

void TBoat::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  if (!Cursor.Fits(kNetStateSize)) return;
  uint8_t* start = Cursor.Pos;
  std::memcpy(start + 2, &TimeStamp, 8);
  if constexpr (std::endian::native != std::endian::little) std::reverse(start + 2, start + 10);
  Cursor.Pos += kNetHeaderSize;
  if (!WriteNetBody(Cursor, Flags)) Cursor.Pos = start;
}

bool TBoat::WriteNetBody(TNetWriteCursor& Cursor, uint32_t& Flags) {
  if (!Cursor.Fits(kNetBodySize)) return false;
  if (FResetCount > 0) {
    Flags |= kNetBoatReset;
    --FResetCount;
  }
  uint8_t* p = Cursor.Pos;
  const TCoord3DDbl pos = Position();
  PutF32(p, static_cast<float>(pos.x));
  PutF32(p + 4, static_cast<float>(pos.y));
  PutF32(p + 8, static_cast<float>(pos.z));
  PutU16(p + 12, PackAngle(static_cast<float>(Rx())));
  PutU16(p + 14, PackAngle(static_cast<float>(Ry())));
  PutU16(p + 16, PackAngle(static_cast<float>(Rz())));
  const TCoord3DDbl parts = FParts ? FParts->Position() : TCoord3DDbl{0, 0, 0};
  PutU16(p + 18, Pack16Float(static_cast<float>(parts.x)));
  PutU16(p + 20, Pack16Float(static_cast<float>(parts.y)));
  PutU16(p + 22, Pack16Float(static_cast<float>(parts.z)));
  Cursor.Pos += kNetBodySize;
  if ((Flags & kNetPartsFollow) && FParts) FParts->WriteNetState(Cursor, Flags, 0);
  return true;
}

void TBoat::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(kNetStateSize)) return;
  const uint8_t* start = Cursor.Pos;
  Cursor.Pos += kNetHeaderSize;
  if (ReadNetBody(Cursor, Info) != TNetStateResult::Accepted) Cursor.Pos = start;
}

double TBoat::OwnSize() const {
  double size = 0;
  if (FParts)
    for (int32_t i = 0; i < FParts->GetHullCount(); ++i)
      size = std::max(size, static_cast<double>(FParts->GetHull(i)->LengthOA()));
  return size > 0 ? std::clamp(size, 1.0, kMaxBoatSize) : kMaxBoatSize;
}

TNetStateResult TBoat::ReadNetBody(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  const bool parts = (Info.Flags & kNetPartsFollow) != 0;
  // The container's own share comes first among the part states.
  if (!Cursor.Fits(kNetBodySize + (parts ? 10 : 0))) return TNetStateResult::Malformed;
  const uint8_t* p = Cursor.Pos;
  TRemoteState s;
  s.Time = Info.TimeStamp;
  s.Position = {GetF32(p), GetF32(p + 4), GetF32(p + 8)};
  s.Rx = UnpackAngle(GetU16(p + 12));
  s.Ry = UnpackAngle(GetU16(p + 14));
  s.Rz = UnpackAngle(GetU16(p + 16));
  s.PartsPosition = {Unpack16Float(GetU16(p + 18)), Unpack16Float(GetU16(p + 20)), Unpack16Float(GetU16(p + 22))};
  const bool finite = std::isfinite(s.Time) && std::isfinite(Info.EndTime) && std::isfinite(s.Position.x) &&
                      std::isfinite(s.Position.y) && std::isfinite(s.Position.z);
  if (!finite) return TNetStateResult::Malformed;
  // The receiver's clock runs a constant lead behind EndTime: a stamp is
  // judged by it, not by the sender's word.
  if (!StampPlausible(s.Time, Info.EndTime)) return TNetStateResult::Implausible;
  // A peer's states arrive newer one after another; a long run of older
  // ones means its clock went back: the boat follows again, her stamps
  // counted afresh, but still no farther than she could have gone.
  bool rebased = false;
  if (FRemoteB.Time != 0 && !(s.Time > FRemoteB.Time)) {
    if (++FStaleRun < kStaleRunLimit) return TNetStateResult::Stale;
    rebased = true;
  }
  // No peer may put a boat where no scenery reaches, nor move it faster
  // than a boat can go in the time the receiver saw pass.
  if (!WithinSceneReach(s.Position.x, s.Position.y, s.Position.z)) return TNetStateResult::Implausible;
  // Her parts lie within her own size of her origin.
  if (!WithinBoatSize(s.PartsPosition.x, s.PartsPosition.y, s.PartsPosition.z, OwnSize()))
    return TNetStateResult::Implausible;
  if (FRemoteB.Time != 0) {
    const double interval = StateInterval(rebased ? s.Time : FRemoteB.Time, s.Time, FRemoteEndTime, Info.EndTime);
    if (!WithinBoatSpeed(FRemoteB.Position.x, FRemoteB.Position.y, FRemoteB.Position.z, s.Position.x,
                         s.Position.y, s.Position.z, interval)) {
      // A reset (the sender's boat placed anew) may jump: back to where
      // the session placed her at any time, elsewhere a few times at once
      // and then now and again.
      if (!(Info.Flags & kNetBoatReset)) return TNetStateResult::Implausible;
      const bool placed = std::hypot(s.Position.x - FPlacedX, s.Position.y - FPlacedY) <= OwnSize();
      if (!placed && !FResetJumps.Take(Info.EndTime)) return TNetStateResult::Implausible;
    }
  }
  if (rebased) FRemoteB = TRemoteState{};
  Cursor.Pos += kNetBodySize;
  FStaleRun = 0;
  // The newer state moves up: the two last ones are smoothed between.
  FRemoteEndTime = Info.EndTime;
  FRemoteA = FRemoteB;
  FRemoteB = s;
  // A reset puts her on the state at once, with no motion carried over.
  if ((Info.Flags & kNetBoatReset) && FSnapped == 0) {
    FRemoteA = FRemoteB;
    SetPosition(s.Position);
    if (FParts) FParts->SetPosition(s.PartsPosition);
    SetRx(s.Rx);
    SetRy(s.Ry);
    SetRz(s.Rz);
    FVelocity = FPartsVelocity = FRates = {0, 0, 0};
    FSnapped = 1;
  } else {
    FSnapped = 0;
  }
  // The parts' own bytes.
  if (parts && FParts) FParts->ReadNetState(Cursor, Info);
  return TNetStateResult::Accepted;
}

TRemoteState TBoat::RemoteTargetAt(double T) const {
  const TRemoteState &a = FRemoteA, &b = FRemoteB;
  if (a.Time == 0) return b;
  if (T <= a.Time) return a;
  const double g = SendRate();
  TRemoteState target;
  target.Time = T;
  {
    // Equal stamps (after a snap) give state B.
    const double span = b.Time - a.Time;
    const double f = span > 0 ? (T - a.Time) / span : 1;
    const double fz = f * std::min(1.0, 0.1 * g);
    target.Position = {a.Position.x + (b.Position.x - a.Position.x) * f,
                       a.Position.y + (b.Position.y - a.Position.y) * f,
                       a.Position.z + (b.Position.z - a.Position.z) * fz};
    target.PartsPosition = {a.PartsPosition.x + (b.PartsPosition.x - a.PartsPosition.x) * f,
                            a.PartsPosition.y + (b.PartsPosition.y - a.PartsPosition.y) * f,
                            a.PartsPosition.z + (b.PartsPosition.z - a.PartsPosition.z) * f};
    target.Rx = static_cast<float>(WrapPi(a.Rx + f * WrapPi(b.Rx - a.Rx)));
    target.Ry = static_cast<float>(WrapPi(a.Ry + fz * WrapPi(b.Ry - a.Ry)));
    target.Rz = static_cast<float>(WrapPi(a.Rz + f * WrapPi(b.Rz - a.Rz)));
  }
  return target;
}

void TBoat::SimulateRemote(const TSimInfo& SimInfo) {
  const double t = SimInfo.Time, dt = SimInfo.DT, rate = SimInfo.Rate;
  // Past the end time the boat waits for a newer state.
  if (t >= FRemoteEndTime || FRemoteB.Time == 0 || !(dt > 0)) return;
  const double g = SendRate();
  const TRemoteState target = RemoteTargetAt(t);
  // With one state, or before the older one, the boat sits on it.
  if (FRemoteA.Time == 0 || t <= FRemoteA.Time) {
    SetPosition(target.Position);
    if (FParts) FParts->SetPosition(target.PartsPosition);
    SetRx(target.Rx);
    SetRy(target.Ry);
    SetRz(target.Rz);
    return;
  }
  // Linear smoothing of the boat and of the container's offset.
  const double k = std::min(0.1 * g * dt / 0.2, 0.75);
  auto smooth = [&](TCoord3DDbl& V, const TCoord3DDbl& From, const TCoord3DDbl& To) {
    V = {(1 - k) * V.x + k * (To.x - From.x) * rate, (1 - k) * V.y + k * (To.y - From.y) * rate,
         (1 - k) * V.z + k * (To.z - From.z) * rate};
    return TCoord3DDbl{From.x + V.x * dt, From.y + V.y * dt, From.z + V.z * dt};
  };
  // The boat shown moves no faster than a boat can go: states within reach
  // but far apart in time cannot swing her past it (the fuzzing of the
  // states once found a boat 60 km up), and she follows a jump at a
  // boat's top speed.
  TCoord3DDbl p = smooth(FVelocity, FStartPosition, target.Position);
  {
    const TCoord3DDbl now = Position();
    const double step = std::hypot(p.x - now.x, p.y - now.y, p.z - now.z), most = kTopBoatSpeed * dt;
    if (step > most) {
      const double f = most / step;
      p = {now.x + (p.x - now.x) * f, now.y + (p.y - now.y) * f, now.z + (p.z - now.z) * f};
    }
  }
  SetPosition(p);
  if (FParts) FParts->SetPosition(smooth(FPartsVelocity, FStartPartsPosition, target.PartsPosition));
  // Angular smoothing.
  const double ka = std::min(0.1 * g * dt / 0.085, 0.85);
  auto turn = [&](double& R, double Current, double To) {
    R = (1 - ka) * R + ka * WrapPi(To - Current) * rate;
    return WrapPi(Current + R * dt);
  };
  const double rx = turn(FRates.x, Rx(), target.Rx);
  const double ry = turn(FRates.y, Ry(), target.Ry);
  const double rz = turn(FRates.z, Rz(), target.Rz);
  SetRx(rx);
  SetRy(ry);
  SetRz(rz);
}
