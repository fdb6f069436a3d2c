#include "environment/environment_block.h"

#include <algorithm>
#include <cmath>

#include "environment/ext_scene.h"
#include "foundation/number_packing.h"
#include "foundation/wire_io.h"

namespace {

void Angle(TWireWriter& W, float A) { W.U16(PackAngle(A)); }
void F16(TWireWriter& W, float X) { W.U16(Pack16Float(X)); }

// Reads a field and checks its range; Name appears in the error message.
class TBlockReader {
 public:
  explicit TBlockReader(TWireReader& R) : FR(R), FStart(R.Position()) {}

  float Angle() { return UnpackAngle(FR.U16()); }
  float F16() { return Unpack16Float(FR.U16()); }
  float F32() { return FR.F32(); }
  uint8_t U8() { return FR.U8(); }
  size_t Consumed() const { return FR.Position() - FStart; }

  // A 16-bit float is always finite; only its sign and size can be wrong.
  float NonNegative(float V, const char* Name) {
    if (!(V >= 0)) Refuse(Name, V);
    return V;
  }
  float Positive(float V, const char* Name) {
    if (!(V > 0)) Refuse(Name, V);
    return V;
  }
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
  for (const TCloudLayerSlot& slot : Clouds) n += slot.Present ? 1 : 0;
  W.U8(n);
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
    W.U8(0xFF);
    Angle(W, Water.WaveAutoAngle);
    F16(W, Water.WaveAutoDev1);
    F16(W, Water.WaveAutoDev2);
    F16(W, Water.WaveAutoSlope1);
    F16(W, Water.WaveAutoSlope2);
  } else if (Water.WaveMode == wmGiven) {
    uint8_t k = 0;
    for (const TWaveSlot& slot : Water.Waves) k += slot.Present ? 1 : 0;
    W.U8(k);
    for (int i = kWaveSlots - 1; i >= 0; --i) {
      const TWaveSlot& slot = Water.Waves[i];
      if (!slot.Present) continue;
      F16(W, slot.Height);
      F16(W, slot.Length);
      Angle(W, slot.Rz);
    }
  } else {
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
  return W.Position() - start;
}

size_t WriteEnvironmentBlock(void* Buffer, size_t Capacity, const TEnvironmentBlock& Block) {
  TWireWriter w(Buffer, Capacity, "Environment block");
  return WriteEnvironmentBlock(w, Block.Clouds, Block.Water, Block.Weather);
}

size_t ReadEnvironmentBlock(TWireReader& Reader, TEnvironmentBlock& Out) {
  TBlockReader r(Reader);
  TEnvironmentBlock b;
  // Nothing the block does not carry keeps a default: zeroed, as stated.
  b.Water = TWaveRecord{};
  b.Water.WaveAutoAngle = b.Water.WaveAutoDev1 = b.Water.WaveAutoDev2 = 0;
  b.Water.WaveAutoSlope1 = b.Water.WaveAutoSlope2 = 0;
  for (TWaveSlot& slot : b.Water.Waves) slot = TWaveSlot{0, 0, 0, 0};

  const uint8_t n = r.U8();
  if (n > kCloudLayerSlots) r.Refuse("cloud layer count", n);
  for (int i = 0; i < n; ++i) {
    TCloudLayerSlot& slot = b.Clouds[i];
    slot.Altitude = r.F32();
    if (!(std::isfinite(slot.Altitude) && slot.Altitude >= kMinCloudAltitude))
      r.Refuse("cloud altitude", slot.Altitude);
    slot.CloudType = r.U8();
    if (slot.CloudType >= kCloudTypeCount) r.Refuse("cloud type", slot.CloudType);
    slot.Present = 1;
  }

  b.Water.CurrentRz = r.Angle();
  b.Water.CurrentSpeed = r.NonNegative(r.F16(), "current speed");
  b.Water.WaterTemperature = r.Positive(r.F16(), "water temperature");
  b.Water.Breaking = r.NonNegative(r.F16(), "breaking factor");

  const int8_t k = static_cast<int8_t>(r.U8());
  if (k < -1 || k > kWaveSlots) r.Refuse("wave count", k);
  if (k == -1) {
    b.Water.WaveMode = wmAutomatic;
    b.Water.WaveAutoAngle = r.Angle();
    b.Water.WaveAutoDev1 = r.NonNegative(r.F16(), "wave development");
    b.Water.WaveAutoDev2 = r.NonNegative(r.F16(), "wave development");
    b.Water.WaveAutoSlope1 = r.NonNegative(r.F16(), "wave slope");
    b.Water.WaveAutoSlope2 = r.NonNegative(r.F16(), "wave slope");
  } else {
    b.Water.WaveMode = k == 0 ? wmNone : wmGiven;
    for (int i = 0; i < k; ++i) {
      TWaveSlot& slot = b.Water.Waves[i];
      slot.Height = r.NonNegative(r.F16(), "wave height");
      // The wave engine divides by the wavelength.
      slot.Length = r.Positive(r.F16(), "wavelength");
      // No higher than the breaking steepness allows.
      slot.Height = std::min(slot.Height, BreakingWaveHeight(slot.Length));
      slot.Rz = r.Angle();
      slot.Present = 1;
    }
  }

  TEnvironmentWeather& w = b.Weather;
  w.AirPressureDelta = r.F16();
  w.AirTemperature = r.Positive(r.F16(), "air temperature");
  w.AirVisibility = r.Positive(r.F16(), "visibility");
  w.WindSpeed = r.NonNegative(r.F16(), "wind speed");
  w.WindSpeedTimeScale = r.Positive(r.F16(), "wind speed time scale");
  w.WindSpeedVar = r.NonNegative(r.F16(), "wind speed variation");
  w.WindRz = r.Angle();
  w.WindRzTimeScale = r.Positive(r.F16(), "wind direction time scale");
  w.WindRzVar = r.Angle();
  if (!(w.WindRzVar >= 0)) r.Refuse("wind direction variation", w.WindRzVar);

  Out = b;
  return r.Consumed();
}

size_t TExtScene::ReadEnvironmentBlock(const void* Data, size_t Length, TEnvironmentBlock& Out) {
  if (Length == 0) return 0;
  TWireReader reader(Data, Length, "Environment block");
  return ::ReadEnvironmentBlock(reader, Out);
}

size_t TExtScene::ApplyEnvironmentBlock(const void* Data, size_t Length) {
  TEnvironmentBlock b;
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
