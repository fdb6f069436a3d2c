/*
 * Gives a keel the water surface that bounds it, corrects the pressure found under that surface,
 * and moves the two kinds of board by input or by received state. SampleSurface chooses between
 * the sea and the clipping line and leaves its choice in FClippedInUse and FClipped; LevelPressure
 * reads both, so it has to follow the sample it corrects. On a board, the controller's change
 * event moves the frame directly, while ReadNetState only sets a rate and an end time, which
 * Simulate then applies in remote mode.
 */
#include "boat/keels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine3d/input/input_controllers.h"
#include "engine3d/scenegraph/scenes.h"
#include "environment/ext_scene.h"
#include "foundation/matrices.h"
#include "foundation/number_packing.h"
#include "platform/core/filer.h"
#include "platform/core/typinfo.h"

static const TPropList* KeelProps() {
  static const TPropList list{
      Prop::Bool("HullClippingDefined", &TKeel::HullClippingDefined, &TKeel::HullClippingDefined, false),
      Prop::Float("Ry", &TKeel::Ry, &TKeel::SetRy).Measures(quAngle),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TKeel, THydroFoil, &KeelProps)

static const TPropList* RotatingBoardProps() {
  static const TPropList list{
      Prop::Float("RyMin", &TRotatingBoard::RyMin, &TRotatingBoard::SetRyMin).Measures(quAngle),
      Prop::Float("RyMax", &TRotatingBoard::RyMax, &TRotatingBoard::SetRyMax).Measures(quAngle),
      Prop::Float("XMin", &TRotatingBoard::XMin, &TRotatingBoard::XMin).Measures(quPosition),
      Prop::Float("XMax", &TRotatingBoard::XMax, &TRotatingBoard::XMax).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TRotatingBoard, TKeel, &RotatingBoardProps)

static const TPropList* TranslatingBoardProps() {
  static const TPropList list{
      Prop::Float("ZMax", &TTranslatingBoard::ZMax, &TTranslatingBoard::ZMax).Measures(quPosition),
      Prop::Float("ZMin", &TTranslatingBoard::ZMin, &TTranslatingBoard::ZMin).Measures(quPosition),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TTranslatingBoard, TKeel, &TranslatingBoardProps)

namespace {

TExtScene* EnvironmentOf(TD3DFrame& Frame) {
  TScene* scene = Frame.Scene();
  // The class must match exactly: a scene of a class derived from TExtScene also gives nullptr.
  return scene && scene->ClassType() == &TExtScene::StaticClassInfo() ? static_cast<TExtScene*>(scene) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TKeel

TKeel::TKeel(TComponent* AOwner, uint8_t RyLimitMode) : THydroFoil(AOwner) {
  SetOptions(Options() | foStreamMass);
  DefineRotation(raY, RyLimitMode, 0, 0, 1);
}

TKeel::~TKeel() { DestroyTree(); }

void TKeel::DefineProperties(TFiler& Filer) {
  THydroFoil::DefineProperties(Filer);
  // The flag governs storing only; SampleSurface uses the two points whatever it says.
  Filer.DefineProperty("HullClipping", MakeDelegate<&TKeel::ReadHullClipping>(this),
                       MakeDelegate<&TKeel::WriteHullClipping>(this), HullClippingDefined);
}

void TKeel::ReadHullClipping(TReader& Reader) {
  float values[6]{};
  int count = 0;
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    const float v = static_cast<float>(Reader.ReadFloat());
    // Surplus values are counted but not stored, so a list that is too long cannot overrun the
    // array and the error can still name its true length.
    if (count < 6) values[count] = v;
    ++count;
  }
  Reader.ReadListEnd();
  if (count != 6)
    throw ED3DFrameError("TKeel: The HullClipping list holds " + std::to_string(count) +
                         " values instead of six (two points of x, y and z).");
  // Copied only after the count check, so a refused list leaves the old line in place.
  std::copy(values, values + 6, HullClipping);
}

void TKeel::WriteHullClipping(TWriter& Writer) {
  Writer.WriteListBegin();
  for (float v : HullClipping) Writer.WriteSingle(v);
  Writer.WriteListEnd();
}

ISurfaceHeights* TKeel::SampleSurface(double& MeanHeight) {
  TExtScene* scene = EnvironmentOf(*this);
  if (!scene) {
    MeanHeight = 0;
    return nullptr;
  }
  FClippedInUse = false;
  TWaveEngine& waves = scene->WaveEngine();
  // The water at the first and the third foil point.
  const double s = waves.GetHeight(FoilPointsWorld()[0]) + waves.GetHeight(FoilPointsWorld()[2]);
  // The clipping line in world coordinates.
  TD3DMatrixDbl P;
  if (auto* parent = DynamicCast<TD3DFrame>(Parent()))
    parent->GetWorldMatrix(P);
  else
    IdentityMatrix(P);
  // Without a parent frame the two points count as world coordinates.
  TCoord3DDbl a, b;
  Multiply4Fast(a, TCoord3DDbl{HullClipping[0], HullClipping[1], HullClipping[2]}, P);
  Multiply4Fast(b, TCoord3DDbl{HullClipping[3], HullClipping[4], HullClipping[5]}, P);
  const double world[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
  for (int i = 0; i < 6; ++i) FHullClippingWorld[i] = static_cast<float>(world[i]);
  // The hull bottom under the water clips the keel's surface.
  if (a.z + b.z <= s) {
    FClipped.X1 = a.x, FClipped.Y1 = a.y, FClipped.Z1 = a.z;
    FClipped.X2 = b.x, FClipped.Y2 = b.y, FClipped.Z2 = b.z;
    FClippedInUse = true;
    MeanHeight = 0.5 * (a.z + b.z);
    // The surface belongs to this keel, and the next clipped sample overwrites its end points.
    return &FClipped;
  }
  MeanHeight = 0.5 * s;
  return &waves;
}

void TKeel::LevelPressure(THydroForces& Water, const TD3DMatrixDbl& W, const TD3DMatrixDbl& InvW) {
  if (!FClippedInUse) return;
  const double dx = FClipped.X2 - FClipped.X1, dy = FClipped.Y2 - FClipped.Y1, dz = FClipped.Z2 - FClipped.Z1;
  const double d2 = dx * dx + dy * dy;
  // A line without horizontal extent is sampled at one mean height, which is already level, so
  // nothing needs correcting. The negated test also returns on NaN.
  if (!(d2 > 1e-12)) return;
  // The engine measured the pressure from the line, ρ·g·(H − z) with H
  // rising by G = (dz/d²)·(dx, dy) along the water: over the closed wetted
  // body (its lid on the line has no pressure) that gives ρ·g·V·(−G, 1).
  // The level water's ρ·g·(h − z) gives ρ·g·V·(0, 0, 1): the difference is
  // ρ·g·V·G, and ρ·g·V is the upward part of what the engine found.
  TCoord3DDbl world;
  Multiply3(world, Water.PressureForce, W);
  // A line that falls 0.25 m over 2.5 m along x has gx = −0.1. With a lift of 1000 N the
  // correction is −100 N along x, which cancels the +100 N the tilted line caused. InvW then turns
  // it back into the keel's axes.
  const double lift = world.z, gx = dz / d2 * dx, gy = dz / d2 * dy;
  TCoord3DDbl add;
  Multiply3(add, TCoord3DDbl{lift * gx, lift * gy, 0}, InvW);
  const TCoord3DDbl& c = Water.Wetted.Centroid;
  Water.PressureForce = {Water.PressureForce.x + add.x, Water.PressureForce.y + add.y, Water.PressureForce.z + add.z};
  // The correction acts at the centroid of the wetted body, so the moment grows by the cross
  // product of c and add.
  Water.PressureMoment = {Water.PressureMoment.x + c.y * add.z - c.z * add.y,
                          Water.PressureMoment.y + c.z * add.x - c.x * add.z,
                          Water.PressureMoment.z + c.x * add.y - c.y * add.x};
}

void TKeel::TClippedSurface::GetHeights(int32_t Count, TWaterSample* Samples) {
  const double dx = X2 - X1, dy = Y2 - Y1, dz = Z2 - Z1;
  const double d2 = dx * dx + dy * dy;
  // A line without horizontal extent: its mean height everywhere.
  if (!(d2 > 1e-12)) {
    const float mean = static_cast<float>(0.5 * (Z1 + Z2));
    for (int32_t i = 0; i < Count; ++i) Samples[i].Height = mean;
    return;
  }
  for (int32_t i = 0; i < Count; ++i) {
    // t is the sample's place along the line, 0 at the first point and 1 at the second. It is not
    // limited, so the slope runs on past both ends: from −0.2 at x = 0 to −0.4 at x = 2, a sample
    // at x = 3 has t = 1.5 and height −0.5.
    const double t = ((Samples[i].x - X1) * dx + (Samples[i].y - Y1) * dy) / d2;
    Samples[i].Height = static_cast<float>(Z1 + t * dz);
  }
}

// ---------------------------------------------------------------- TRotatingBoard

TRotatingBoard::TRotatingBoard(TComponent* AOwner) : TKeel(AOwner, rlClamp) {
  FController = std::make_unique<TDIControllerRel>();
  FController->SetEnabled(true);
  FController->OnChange = MakeDelegate<&TRotatingBoard::BoardChanged>(this);
}

TRotatingBoard::~TRotatingBoard() {
  DestroyTree();
  FController.reset();
}

void TRotatingBoard::BoardChanged(TObject* Sender, float Value) {
  (void)Sender;
  // The swing range is kept by the rlClamp mode given in the constructor, so the sum needs no
  // limit here. A NaN must not get in, because every later addition would keep it.
  if (std::isfinite(Value)) SetRy(Ry() + Value);
}

void TRotatingBoard::Simulate(const TSimInfo& SimInfo) {
  TKeel::Simulate(SimInfo);
  // Once the end time is reached the board stops, so a late or lost state does not let it turn on
  // and on.
  if (SimMode() != smRemote || !(SimInfo.Time < FRemoteEndTime)) return;
  SetRy(Ry() + FRyRate * SimInfo.DT);
}

void TRotatingBoard::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(2)) return;
  const uint16_t a = PackAngle(static_cast<float>(Ry()));
  // Low byte first, whatever the machine's byte order; ReadNetState puts the bytes together the
  // same way.
  Cursor.Pos[0] = static_cast<uint8_t>(a);
  Cursor.Pos[1] = static_cast<uint8_t>(a >> 8);
  Cursor.Pos += 2;
}

void TRotatingBoard::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(2)) return;
  const float a = UnpackAngle(static_cast<uint16_t>(Cursor.Pos[0] | (Cursor.Pos[1] << 8)));
  Cursor.Pos += 2;
  FRemoteEndTime = Info.EndTime;
  // The received angle is not set at once but becomes a rate from the present Ry, so the remote
  // board turns towards it without a jump.
  FRyRate = AngleRate(static_cast<float>(Ry()), a);
}

// ---------------------------------------------------------------- TTranslatingBoard

TTranslatingBoard::TTranslatingBoard(TComponent* AOwner) : TKeel(AOwner) {
  FController = std::make_unique<TDIControllerRel>();
  FController->SetEnabled(true);
  FController->OnChange = MakeDelegate<&TTranslatingBoard::BoardChanged>(this);
}

TTranslatingBoard::~TTranslatingBoard() {
  DestroyTree();
  FController.reset();
}

void TTranslatingBoard::BoardChanged(TObject* Sender, float Value) {
  (void)Sender;
  if (!std::isfinite(Value)) return;
  // The limits may be given in either order; std::clamp needs the lower one first.
  const double lo = std::min(ZMin, ZMax), hi = std::max(ZMin, ZMax);
  SetPositionZ(std::clamp(Position().z + Value, lo, hi));
}

void TTranslatingBoard::Simulate(const TSimInfo& SimInfo) {
  TKeel::Simulate(SimInfo);
  if (SimMode() != smRemote || !(SimInfo.Time < FRemoteEndTime)) return;
  // At a rate of 0.5 m/s, a step of 0.02 s moves the board by 0.01 m.
  SetPositionZ(Position().z + FZRate * SimInfo.DT);
}

void TTranslatingBoard::WriteNetState(TNetWriteCursor& Cursor, uint32_t& Flags, double TimeStamp) {
  (void)Flags, (void)TimeStamp;
  if (!Cursor.Fits(1)) return;
  const double range = double(ZMax) - ZMin;
  double v = 0;
  // With ZMin = −0.8 and ZMax = 0.2, z = −0.6 packs to 51. An empty or reversed range skips the
  // division, yet the byte is still written, so the states that follow keep their places.
  if (range > 0) v = std::clamp(255 * (Position().z - ZMin) / range, 0.0, 255.0);
  Cursor.Pos[0] = static_cast<uint8_t>(std::lround(v));
  Cursor.Pos += 1;
}

void TTranslatingBoard::ReadNetState(TNetReadCursor& Cursor, const TNetReceiveInfo& Info) {
  if (!Cursor.Fits(1)) return;
  const uint8_t b = Cursor.Pos[0];
  Cursor.Pos += 1;
  FRemoteEndTime = Info.EndTime;
  // Undoes the packing: 51 gives −0.6 again, provided both sides hold the same ZMin and ZMax. A
  // reversed range counts as 0, which makes ZMin the target for any byte.
  const double range = std::max(0.0, double(ZMax) - ZMin);
  FZRate = LinearRate(static_cast<float>(Position().z), static_cast<float>(ZMin + b / 255.0 * range));
}
