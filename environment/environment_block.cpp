/*
 * Writes the environment block field by field and reads it back in the same order; the stream
 * carries no tags, so the two functions must change together. Reading goes through TBlockReader,
 * which unpacks values and throws on one out of range. The result is gathered in a local block and
 * handed over only when complete. TExtScene wraps the reader for raw bytes, and its
 * ApplyEnvironmentBlock passes the values on to the scene's setters.
 */
#include "environment/environment_block.h"

#include <algorithm>
#include <cmath>

#include "environment/environment_ranges.h"
#include "environment/ext_scene.h"
#include "foundation/number_packing.h"
#include "foundation/wire_io.h"

namespace {

void Angle(TWireWriter& W, float A) { W.U16(PackAngle(A)); }
void F16(TWireWriter& W, float X) { W.U16(Pack16Float(X)); }

// Reads a field and checks its range; Name appears in the error message.
class TBlockReader {
 public:
  // Remembers where the block begins, so that offsets and sizes count from there even when other
  // data precedes it in the reader.
  explicit TBlockReader(TWireReader& R) : FR(R), FStart(R.Position()) {}

  float Angle() { return UnpackAngle(FR.U16()); }
  float F16() { return Unpack16Float(FR.U16()); }
  float F32() { return FR.F32(); }
  uint8_t U8() { return FR.U8(); }
  size_t Consumed() const { return FR.Position() - FStart; }

  // A 16-bit float is always finite, but reaches about 4e9: each value is
  // held to its range. Packing truncates towards zero, so a value written
  // within a range whose ends the 16-bit form holds exactly reads within it.
  // Within what the environment settings window allows; a packed angle
  // may lie a step beyond an end it was written at.
  float Within(float V, const TValueRange& Range, const char* Name, float Slack = 0) {
    // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
    if (!(V >= Range.Lo - Slack && V <= Range.Hi + Slack)) Refuse(Name, V);
    return V;
  }
  // The offset is taken after the value was read, so it points just past it: a bad altitude in the
  // first cloud layer is reported at offset 5.
  [[noreturn]] void Refuse(const char* Name, double V) {
    throw EWireFormatError("Environment block: %s %g at offset %zu is out of range.", Name, V,
                           FR.Position() - FStart);
  }

 private:
  TWireReader& FR;
  size_t FStart;
};

}  // namespace

size_t WriteEnvironmentBlock(TWireWriter& W, const TCloudLayerSlot (&Clouds)[kCloudLayerSlots],
                             const TWaveRecord& Water, const TEnvironmentWeather& Weather) {
  const size_t start = W.Position();
  uint8_t n = 0;
  // The count goes first and must match the slots written below, as the reader has nothing else to
  // tell it where the layers end.
  for (const TCloudLayerSlot& slot : Clouds) n += slot.Present ? 1 : 0;
  W.U8(n);
  // Slots go out from last to first while the reader fills from slot 0, so a round trip reverses
  // them and closes gaps: slots 0 and 2 come back as slots 1 and 0.
  for (int i = kCloudLayerSlots - 1; i >= 0; --i) {
    if (!Clouds[i].Present) continue;
    W.F32(Clouds[i].Altitude);
    W.U8(Clouds[i].CloudType);
  }
  Angle(W, Water.CurrentRz);
  F16(W, Water.CurrentSpeed);
  F16(W, Water.WaterTemperature);
  F16(W, Water.Breaking);

  if (Water.WaveMode == wmAutomatic) {
    // The reader takes this byte as signed, where it is -1.
    W.U8(0xFF);
    Angle(W, Water.WaveAutoAngle);
    F16(W, Water.WaveAutoDev1);
    F16(W, Water.WaveAutoDev2);
    F16(W, Water.WaveAutoSlope1);
    F16(W, Water.WaveAutoSlope2);
  } else if (Water.WaveMode == wmGiven) {
    uint8_t k = 0;
    for (const TWaveSlot& slot : Water.Waves) k += slot.Present ? 1 : 0;
    // Given waves with no slot present write 0 here and so read back as wmNone.
    W.U8(k);
    for (int i = kWaveSlots - 1; i >= 0; --i) {
      const TWaveSlot& slot = Water.Waves[i];
      if (!slot.Present) continue;
      F16(W, slot.Height);
      F16(W, slot.Length);
      Angle(W, slot.Rz);
    }
  } else {
    // Any other mode is sent as no waves, and slots still filled in the record are not written.
    W.U8(0);
  }

  F16(W, Weather.AirPressureDelta);
  F16(W, Weather.AirTemperature);
  F16(W, Weather.AirVisibility);
  F16(W, Weather.WindSpeed);
  F16(W, Weather.WindSpeedTimeScale);
  F16(W, Weather.WindSpeedVar);
  Angle(W, Weather.WindRz);
  F16(W, Weather.WindRzTimeScale);
  Angle(W, Weather.WindRzVar);
  // The fixed fields take 1 + 8 + 1 + 18 = 28 bytes. Four cloud layers add 20 and five waves 30,
  // which makes the maximum of 78; automatic waves add just 10.
  return W.Position() - start;
}

size_t WriteEnvironmentBlock(void* Buffer, size_t Capacity, const TEnvironmentBlock& Block) {
  TWireWriter w(Buffer, Capacity, "Environment block");
  return WriteEnvironmentBlock(w, Block.Clouds, Block.Water, Block.Weather);
}

size_t ReadEnvironmentBlock(TWireReader& Reader, TEnvironmentBlock& Out) {
  TBlockReader r(Reader);
  // Filled in place of Out, so an exception halfway leaves the caller's block untouched.
  TEnvironmentBlock b;
  // Nothing the block does not carry keeps a default: zeroed, as stated.
  b.Water = TWaveRecord{};
  b.Water.WaveAutoAngle = b.Water.WaveAutoDev1 = b.Water.WaveAutoDev2 = 0;
  b.Water.WaveAutoSlope1 = b.Water.WaveAutoSlope2 = 0;
  for (TWaveSlot& slot : b.Water.Waves) slot = TWaveSlot{0, 0, 0, 0};

  const uint8_t n = r.U8();
  // Must come before the loop, which uses the count to index a fixed array.
  if (n > kCloudLayerSlots) r.Refuse("cloud layer count", n);
  for (int i = 0; i < n; ++i) {
    TCloudLayerSlot& slot = b.Clouds[i];
    slot.Altitude = r.F32();
    // Unlike the packed values, a 32-bit float can carry infinity, which would pass the minimum,
    // so it is tested separately.
    if (!(std::isfinite(slot.Altitude) && slot.Altitude >= kMinCloudAltitude))
      r.Refuse("cloud altitude", slot.Altitude);
    slot.CloudType = r.U8();
    if (slot.CloudType >= kCloudTypeCount) r.Refuse("cloud type", slot.CloudType);
    slot.Present = 1;
  }

  namespace er = environment_range;
  constexpr float kAngleSlack = 1e-3f;
  // Plain directions are taken at any angle; only the spread and the wind direction variation are
  // held to a range.
  b.Water.CurrentRz = r.Angle();
  b.Water.CurrentSpeed = r.Within(r.F16(), er::CurrentSpeed, "current speed");
  b.Water.WaterTemperature = r.Within(r.F16(), er::WaterTemperature, "water temperature");
  b.Water.Breaking = r.Within(r.F16(), er::Breaking, "breaking factor");

  // Signed, so 0xFF becomes -1 for automatic waves, while a byte such as 200 becomes -56 and is
  // refused.
  const int8_t k = static_cast<int8_t>(r.U8());
  if (k < -1 || k > kWaveSlots) r.Refuse("wave count", k);
  if (k == -1) {
    b.Water.WaveMode = wmAutomatic;
    b.Water.WaveAutoAngle = r.Within(r.Angle(), er::WaveAutoAngle, "wave spread angle", kAngleSlack);
    b.Water.WaveAutoDev1 = r.Within(r.F16(), er::WaveAutoDev, "wave development");
    b.Water.WaveAutoDev2 = r.Within(r.F16(), er::WaveAutoDev, "wave development");
    b.Water.WaveAutoSlope1 = r.Within(r.F16(), er::WaveAutoSlope, "wave slope");
    b.Water.WaveAutoSlope2 = r.Within(r.F16(), er::WaveAutoSlope, "wave slope");
  } else {
    b.Water.WaveMode = k == 0 ? wmNone : wmGiven;
    for (int i = 0; i < k; ++i) {
      TWaveSlot& slot = b.Water.Waves[i];
      // The height precedes the length in the stream, so it is first held to its own range and
      // then limited once the length is known. A wave that is too steep is lowered, not refused.
      slot.Height = r.Within(r.F16(), er::WaveHeight, "wave height");
      // The wave engine divides by the wavelength.
      slot.Length = r.Within(r.F16(), er::WaveLength, "wavelength");
      // No higher than the breaking steepness allows.
      slot.Height = std::min(slot.Height, BreakingWaveHeight(slot.Length));
      slot.Rz = r.Angle();
      slot.Present = 1;
    }
  }

  // The nine values follow the writer's order exactly. A swapped pair would often still pass the
  // range checks and go unnoticed.
  TEnvironmentWeather& w = b.Weather;
  w.AirPressureDelta = r.Within(r.F16(), er::AirPressureDelta, "air pressure difference");
  w.AirTemperature = r.Within(r.F16(), er::AirTemperature, "air temperature");
  w.AirVisibility = r.Within(r.F16(), er::AirVisibility, "visibility");
  w.WindSpeed = r.Within(r.F16(), er::WindSpeed, "wind speed");
  w.WindSpeedTimeScale = r.Within(r.F16(), er::WindTimeScale, "wind speed time scale");
  w.WindSpeedVar = r.Within(r.F16(), er::WindSpeedVar, "wind speed variation");
  w.WindRz = r.Angle();
  w.WindRzTimeScale = r.Within(r.F16(), er::WindTimeScale, "wind direction time scale");
  w.WindRzVar = r.Within(r.Angle(), er::WindRzVar, "wind direction variation", kAngleSlack);

  Out = b;
  return r.Consumed();
}

size_t TExtScene::ReadEnvironmentBlock(const void* Data, size_t Length, TEnvironmentBlock& Out) {
  // An empty input is not an error: it returns 0 and leaves Out alone. A block that was read never
  // returns 0, so callers can tell the two apart. Bytes after the block are not refused here; the
  // returned size shows where it ended.
  if (Length == 0) return 0;
  TWireReader reader(Data, Length, "Environment block");
  // The leading :: is needed because the member of the same name hides the free function.
  return ::ReadEnvironmentBlock(reader, Out);
}

size_t TExtScene::ApplyEnvironmentBlock(const void* Data, size_t Length) {
  TEnvironmentBlock b;
  // The whole block is decoded and checked before the first setter runs, so a bad one throws with
  // the scene unchanged.
  const size_t used = ReadEnvironmentBlock(Data, Length, b);
  if (used == 0) return 0;
  // Through the setters, so that density, fog, gust and veer frequencies
  // follow; the wind before the waves, which read it in automatic mode.
  const TEnvironmentWeather& w = b.Weather;
  SetAirPressureDelta(w.AirPressureDelta);
  SetAirTemperature(w.AirTemperature);
  SetAirVisibility(w.AirVisibility);
  SetWindSpeed(w.WindSpeed);
  SetWindSpeedTimeScale(w.WindSpeedTimeScale);
  SetWindSpeedVar(w.WindSpeedVar);
  SetWindRz(w.WindRz);
  SetWindRzTimeScale(w.WindRzTimeScale);
  SetWindRzVar(w.WindRzVar);
  SetCloudLayers(b.Clouds);
  FWaveEngine.SetWaveParams(b.Water);
  return used;
}
