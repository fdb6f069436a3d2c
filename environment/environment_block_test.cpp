/*
 * Pins the byte layout of the environment block and what the scene does with it. Blocks reach the
 * reader in two ways: through the writer for round trips, and byte by byte through Bytes, Current
 * and Weather, so that an error shared by writer and reader cannot hide. The layout is cloud
 * count, clouds, current and water, wave byte k, waves, then nine weather values. The refusal and
 * apply tests hand blocks to a new TExtScene and look at its state afterwards.
 */
#include "environment/environment_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "environment/ext_scene.h"
#include "foundation/wire_io.h"

namespace {

// A 16-bit angle spans 4π in 65535 steps, from -2π to 2π, so one step is about 1.92e-4 rad and the
// raw value 32768 lies next to zero.
constexpr double kAngleStep = 4 * std::numbers::pi / 65535;

// Builds blocks byte by byte, independently of the writer.
struct Bytes {
  std::vector<uint8_t> B;
  Bytes& U8(uint8_t v) { return B.push_back(v), *this; }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U16(u & 0xFFFF).U16(u >> 16);
  }
  // 16-bit floats of powers of two: sign, 6-bit exponent (bias 32), 9 bits.
  static uint16_t Pow2(int e, bool negative = false) {
    // Pow2(3) is 35 << 9 = 17920 and stands for 8. The exponent e must lie in -32 to 31: 32 would
    // carry into the sign bit.
    return static_cast<uint16_t>((negative ? 0x8000 : 0) | ((e + 32) << 9));
  }
  // 288 = 1.125 × 2^8: the mantissa's top bits 001.
  static constexpr uint16_t k288 = ((8 + 32) << 9) | 64;
  Bytes& Zeros(size_t n) { return B.insert(B.end(), n, 0), *this; }
};

// Current, temperature 288 K, breaking 0.5.
Bytes& Current(Bytes& b) { return b.U16(32768).U16(0).U16(Bytes::k288).U16(Bytes::Pow2(-1)); }
// Pressure delta 0, 288 K, visibility 4096 m, wind 8 m/s, time scales 64 s.
Bytes& Weather(Bytes& b) {
  // The two angles are written as 32768: a raw 0, which is zero for the 16-bit floats, would mean
  // about -2π for an angle.
  return b.U16(0).U16(Bytes::k288).U16(Bytes::Pow2(12)).U16(Bytes::Pow2(3)).U16(Bytes::Pow2(6)).U16(0)
      .U16(32768).U16(Bytes::Pow2(6)).U16(32768);
}

// Occupies cloud slots 1 and 3 and wave slots 0 and 2, with gaps, so that a test can tell packing
// and reversal from a plain copy. The values lie within the reader's ranges; a new one must too,
// or the round trips throw.
TEnvironmentBlock FullBlock() {
  TEnvironmentBlock b;
  b.Clouds[1] = {1234.5678f, 3, 1};
  b.Clouds[3] = {8000.25f, 5, 1};
  b.Water.CurrentRz = -2.5f;
  b.Water.CurrentSpeed = 1.3f;
  b.Water.WaterTemperature = 290.0f;
  b.Water.Breaking = 0.7f;
  b.Water.WaveMode = wmGiven;
  b.Water.Waves[0] = {0.5f, 30, 0.4f, 1};
  b.Water.Waves[1] = {0, 10, 0, 0};
  b.Water.Waves[2] = {1.75f, 55, -1.2f, 1};
  b.Water.Waves[3] = {0, 10, 0, 0};
  b.Water.Waves[4] = {0, 10, 0, 0};
  b.Weather = {150, 295.5f, 12000, 9.5f, 45, 2.5f, -3.0f, 80, 0.3f};
  return b;
}

// A 9-bit mantissa has steps of at most 1/512 of the value: 1.3 may come back 0.0025 off. The
// 1e-30 keeps the tolerance above zero when want is 0.
void ExpectF16(float got, float want) { EXPECT_NEAR(got, want, std::abs(want) / 512 + 1e-30) << want; }
void ExpectAngle(float got, float want) { EXPECT_NEAR(got, want, kAngleStep) << want; }

std::vector<uint8_t> Write(const TEnvironmentBlock& b) {
  std::vector<uint8_t> out(kEnvironmentBlockMaxBytes);
  out.resize(WriteEnvironmentBlock(out.data(), out.size(), b));
  return out;
}

TEnvironmentBlock Read(const std::vector<uint8_t>& bytes, size_t* used = nullptr) {
  TEnvironmentBlock out;
  const size_t n = TExtScene::ReadEnvironmentBlock(bytes.data(), bytes.size(), out);
  if (used) *used = n;
  return out;
}

TEST(EnvironmentBlock, NoCloudsNoWavesIs28Bytes) {
  TEnvironmentBlock b;
  b.Water.WaveMode = wmNone;
  const std::vector<uint8_t> bytes = Write(b);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[9], 0);
}

// Two clouds of 5 bytes and two waves of 6 make 1 + 10 + 9 + 12 + 18 = 50 bytes. Occupied slots
// arrive in reverse order from slot 0 on, so the sender's slot numbers are not preserved.
TEST(EnvironmentBlock, GivenWavesAndCloudsRoundTripReversedAndPacked) {
  const TEnvironmentBlock in = FullBlock();
  const std::vector<uint8_t> bytes = Write(in);
  ASSERT_EQ(bytes.size(), 1u + 10 + 9 + 12 + 18);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1 + 10 + 8], 2);  // k

  size_t used = 0;
  const TEnvironmentBlock out = Read(bytes, &used);
  EXPECT_EQ(used, bytes.size());
  // Server slot 3 arrives in slot 0, slot 1 in slot 1; altitudes exact.
  EXPECT_EQ(out.Clouds[0].Altitude, 8000.25f);
  EXPECT_EQ(out.Clouds[0].CloudType, 5);
  EXPECT_EQ(out.Clouds[1].Altitude, 1234.5678f);
  EXPECT_EQ(out.Clouds[1].CloudType, 3);
  EXPECT_TRUE(out.Clouds[0].Present && out.Clouds[1].Present);
  EXPECT_FALSE(out.Clouds[2].Present || out.Clouds[3].Present);
  EXPECT_EQ(out.Clouds[2].Altitude, 0);

  ExpectAngle(out.Water.CurrentRz, -2.5f);
  ExpectF16(out.Water.CurrentSpeed, 1.3f);
  ExpectF16(out.Water.WaterTemperature, 290);
  ExpectF16(out.Water.Breaking, 0.7f);
  EXPECT_EQ(out.Water.WaveMode, wmGiven);
  ExpectF16(out.Water.Waves[0].Height, 1.75f);
  ExpectF16(out.Water.Waves[0].Length, 55);
  ExpectAngle(out.Water.Waves[0].Rz, -1.2f);
  ExpectF16(out.Water.Waves[1].Height, 0.5f);
  ExpectF16(out.Water.Waves[1].Length, 30);
  ExpectAngle(out.Water.Waves[1].Rz, 0.4f);
  EXPECT_TRUE(out.Water.Waves[0].Present && out.Water.Waves[1].Present);
  for (int i = 2; i < kWaveSlots; ++i) {
    EXPECT_FALSE(out.Water.Waves[i].Present);
    // An absent slot is zeroed, not left at the record's default length of 10.
    EXPECT_EQ(out.Water.Waves[i].Length, 0);
  }
  // The automatic fields are not carried: zero.
  EXPECT_EQ(out.Water.WaveAutoAngle, 0);
  EXPECT_EQ(out.Water.WaveAutoDev1, 0);
  EXPECT_EQ(out.Water.WaveAutoSlope2, 0);

  const TEnvironmentWeather& w = out.Weather;
  ExpectF16(w.AirPressureDelta, 150);
  ExpectF16(w.AirTemperature, 295.5f);
  ExpectF16(w.AirVisibility, 12000);
  ExpectF16(w.WindSpeed, 9.5f);
  ExpectF16(w.WindSpeedTimeScale, 45);
  ExpectF16(w.WindSpeedVar, 2.5f);
  ExpectAngle(w.WindRz, -3.0f);
  ExpectF16(w.WindRzTimeScale, 80);
  ExpectAngle(w.WindRzVar, 0.3f);
}

// The limit is a seventh of the length: 10 m on 14 m arrives as 2 m, while 4 m on 28 m sits
// exactly on it and stays. A 16-bit float would carry 16/7 as 2.28516, about 6e-4 off, so the 1e-5
// tolerance holds only when the limit is applied after decoding.
TEST(EnvironmentBlock, AGivenWaveArrivesNoSteeperThanItBreaks) {
  struct TCase {
    float Height, Length, Received;
  };
  // Heights and lengths that a 16-bit float carries exactly.
  const TCase cases[] = {{0.5f, 28, 0.5f}, {4, 28, 4}, {10, 14, 2}, {24, 16, 16.0f / 7}};
  for (const TCase& c : cases) {
    TEnvironmentBlock in = FullBlock();
    in.Water.Waves[2] = {c.Height, c.Length, 0, 1};
    const TEnvironmentBlock out = Read(Write(in));
    EXPECT_NEAR(out.Water.Waves[0].Height, c.Received, 1e-5) << c.Height << " m of " << c.Length << " m";
    EXPECT_LE(out.Water.Waves[0].Height, out.Water.Waves[0].Length / 7 * (1 + 1e-6f));
  }
}

TEST(EnvironmentBlock, AutomaticWavesRoundTripAndZeroTheSlots) {
  TEnvironmentBlock in = FullBlock();
  // FullBlock still has waves in slots 0 and 2; in automatic mode they are not sent, and five
  // 16-bit values take their place.
  in.Water.WaveMode = wmAutomatic;
  in.Water.WaveAutoAngle = 0.35f;
  in.Water.WaveAutoDev1 = 0.8f;
  in.Water.WaveAutoDev2 = 0.55f;
  in.Water.WaveAutoSlope1 = 0.03f;
  in.Water.WaveAutoSlope2 = 0.015f;
  for (auto& c : in.Clouds) c = {500, 0, 1};
  const std::vector<uint8_t> bytes = Write(in);
  ASSERT_EQ(bytes.size(), 1u + 20 + 9 + 10 + 18);
  // The count and four clouds take 21 bytes, current and water eight, so k is at offset 29; 0xFF
  // is -1, the mark of automatic waves.
  EXPECT_EQ(bytes[1 + 20 + 8], 0xFF);
  const TEnvironmentBlock out = Read(bytes);
  EXPECT_EQ(out.Water.WaveMode, wmAutomatic);
  ExpectAngle(out.Water.WaveAutoAngle, 0.35f);
  ExpectF16(out.Water.WaveAutoDev1, 0.8f);
  ExpectF16(out.Water.WaveAutoDev2, 0.55f);
  ExpectF16(out.Water.WaveAutoSlope1, 0.03f);
  ExpectF16(out.Water.WaveAutoSlope2, 0.015f);
  for (const TWaveSlot& s : out.Water.Waves) EXPECT_FALSE(s.Present || s.Height || s.Length);
  for (const auto& c : out.Clouds) EXPECT_TRUE(c.Present);
}

TEST(EnvironmentBlock, LargestBlockFitsAndASmallBufferIsRefused) {
  TEnvironmentBlock in = FullBlock();
  for (auto& c : in.Clouds) c = {500, 1, 1};
  for (auto& w : in.Water.Waves) w = {1, 20, 0, 1};
  // Four clouds and five waves: 1 + 20 + 9 + 30 + 18 = 78 bytes, so kEnvironmentBlockMaxBytes has
  // to grow with either slot count.
  EXPECT_EQ(Write(in).size(), kEnvironmentBlockMaxBytes);
  uint8_t small[40];
  EXPECT_THROW(WriteEnvironmentBlock(small, sizeof small, in), EWireFormatError);
}

// The block carries no total length: the reader finds its end from the cloud count and k, and
// bytes after it are left to the caller.
TEST(EnvironmentBlock, ReaderStopsAtTheBlockEnd) {
  std::vector<uint8_t> bytes = Write(FullBlock());
  const size_t length = bytes.size();
  bytes.push_back(0xEE);
  size_t used = 0;
  Read(bytes, &used);
  EXPECT_EQ(used, length);
}

TEST(EnvironmentBlock, EveryTruncationIsRefused) {
  for (TEnvironmentBlock in : {FullBlock(), TEnvironmentBlock{}}) {
    const std::vector<uint8_t> bytes = Write(in);
    // Starts at 1 because a length of 0 is the empty block, which the scene accepts and which
    // applies nothing.
    for (size_t n = 1; n < bytes.size(); ++n) {
      TEnvironmentBlock out;
      // A marker: if the reader filled out before it had checked the whole block, 123 would be
      // gone.
      out.Weather.WindSpeed = 123;
      EXPECT_THROW(TExtScene::ReadEnvironmentBlock(bytes.data(), n, out), EWireFormatError) << n;
      EXPECT_EQ(out.Weather.WindSpeed, 123);
    }
  }
}

struct HostileCase {
  const char* Name;
  std::vector<uint8_t> Block;
};

// With k = 0 this is a sound 28-byte block that cases below spoil in one place; with another k the
// waves it announces are absent.
std::vector<uint8_t> Plain(uint8_t k) {
  Bytes b;
  b.U8(0);
  Current(b).U8(k);
  return Weather(b).B;
}

std::vector<HostileCase> HostileBlocks() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<HostileCase> cases;
  auto cloud = [](float altitude, uint8_t type) {
    Bytes b;
    b.U8(1).F32(altitude).U8(type);
    Current(b).U8(0);
    return Weather(b).B;
  };
  cases.push_back({"k -2", Plain(0xFE)});
  // 36 zero bytes are the room six waves need, so the block is not refused for being short.
  cases.push_back({"k 6", [] { Bytes b; b.U8(0); Current(b).U8(6).Zeros(36); return Weather(b).B; }()});
  cases.push_back({"5 clouds", [] {
                     Bytes b;
                     b.U8(5);
                     for (int i = 0; i < 5; ++i) b.F32(100).U8(0);
                     Current(b).U8(0);
                     return Weather(b).B;
                   }()});
  cases.push_back({"cloud type 200", cloud(500, 200)});
  // Type 5 passes in the round trip, so 6 is the first value past the end.
  cases.push_back({"cloud type 6", cloud(500, 6)});
  // Ordered comparisons with NaN are false, so a check that refuses on altitude < limit would let
  // it through.
  cases.push_back({"NaN altitude", cloud(nan, 0)});
  cases.push_back({"infinite altitude", cloud(inf, 0)});
  cases.push_back({"altitude 0", cloud(0, 0)});
  cases.push_back({"altitude -100", cloud(-100, 0)});
  cases.push_back({"altitude 0.5", cloud(0.5f, 0)});
  // Weather fields: offsets 10 + 2i of a plain block.
  auto weather = [](int field, uint16_t value) {
    // Starts from a sound block, so the changed field is the one reason for a refusal; field 3,
    // the wind speed, is at bytes 16 and 17.
    std::vector<uint8_t> b = Plain(0);
    b[10 + 2 * field] = value & 0xFF;
    b[11 + 2 * field] = value >> 8;
    return b;
  };
  cases.push_back({"temperature 0 K", weather(1, 0)});
  cases.push_back({"visibility 0", weather(2, 0)});
  cases.push_back({"negative wind speed", weather(3, Bytes::Pow2(2, true))});
  cases.push_back({"wind time scale 0", weather(4, 0)});
  // Raw 1000 is about -6.1 rad, and a variation may not be negative.
  cases.push_back({"negative direction variation", weather(8, 1000)});
  std::vector<uint8_t> water = Plain(0);
  water[5] = water[6] = 0;  // water temperature 0 K
  cases.push_back({"water temperature 0 K", water});
  // Beyond what the environment settings window allows: each of these
  // threw the keelboat metres into the air or made her position NaN.
  auto current = [](uint16_t value) {
    std::vector<uint8_t> b = Plain(0);
    b[3] = value & 0xFF;
    b[4] = value >> 8;
    return b;
  };
  cases.push_back({"current 2^31 m/s", current(Bytes::Pow2(31))});
  cases.push_back({"current 8 m/s", current(Bytes::Pow2(3))});
  cases.push_back({"wind speed variation 131072 m/s", weather(5, Bytes::Pow2(17))});
  cases.push_back({"wind speed variation 16 m/s", weather(5, Bytes::Pow2(4))});
  cases.push_back({"wind speed 1024 m/s", weather(3, Bytes::Pow2(10))});
  cases.push_back({"wind time scale 2^20 s", weather(4, Bytes::Pow2(20))});
  cases.push_back({"air temperature 2^20 K", weather(1, Bytes::Pow2(20))});
  cases.push_back({"visibility 2^30 m", weather(2, Bytes::Pow2(30))});
  cases.push_back({"pressure delta 2^20 Pa", weather(0, Bytes::Pow2(20))});
  // 3 / kAngleStep is about 15645 steps, giving raw 48413; the limit is π/2, about 1.57 rad.
  cases.push_back({"wind direction variation 3 rad", weather(8, uint16_t(32768 + 3 / kAngleStep))});
  cases.push_back({"wave height 2^14 m", [] {
                     Bytes b;
                     b.U8(0);
                     Current(b).U8(1).U16(Bytes::Pow2(14)).U16(Bytes::Pow2(14)).U16(32768);
                     return Weather(b).B;
                   }()});
  // After k = 0xFF come the angle, the two Dev values and the two slopes; 1024 stands where the
  // first slope belongs, whose limit is 0.15.
  cases.push_back({"automatic wave slope 2^10", [] {
                     Bytes b;
                     b.U8(0);
                     Current(b).U8(0xFF).U16(32768).U16(Bytes::Pow2(-1)).U16(Bytes::Pow2(-1));
                     b.U16(Bytes::Pow2(10)).U16(0);
                     return Weather(b).B;
                   }()});
  cases.push_back({"wavelength 0", [] {
                     Bytes b;
                     b.U8(0);
                     Current(b).U8(1).U16(Bytes::Pow2(0)).U16(0).U16(32768);
                     return Weather(b).B;
                   }()});
  return cases;
}

// A new scene for each case keeps one case's damage out of the next. The values compared come from
// the clouds, the water and the weather, so a block applied in part before its bad value was met
// can show up.
TEST(EnvironmentBlock, HostileBlocksAreRefusedAndChangeNothing) {
  // The plain block itself is sound.
  EXPECT_EQ(Read(Plain(0)).Weather.WindSpeed, 8);
  for (const HostileCase& c : HostileBlocks()) {
    TExtScene scene(nullptr);
    const float wind = scene.WindSpeed(), visibility = scene.AirVisibility();
    const uint8_t mode = scene.WaveEngine().WaveParams().WaveMode;
    EXPECT_THROW(scene.ApplyEnvironmentBlock(c.Block.data(), c.Block.size()), EWireFormatError) << c.Name;
    EXPECT_EQ(scene.WindSpeed(), wind) << c.Name;
    EXPECT_EQ(scene.AirVisibility(), visibility) << c.Name;
    EXPECT_EQ(scene.WaveEngine().WaveParams().WaveMode, mode) << c.Name;
    EXPECT_FALSE(scene.CloudLayers()[0].Present) << c.Name;
  }
}

TEST(EnvironmentBlock, EmptyBlockAppliesNothing) {
  TExtScene scene(nullptr);
  const float wind = scene.WindSpeed();
  EXPECT_EQ(scene.ApplyEnvironmentBlock(nullptr, 0), 0u);
  EXPECT_EQ(scene.WindSpeed(), wind);
}

// Records what the scene hands to the clouds.
struct RecordingClouds final : ICloudLayers {
  TCloudLayerSlot Slots[kCloudLayerSlots] = {};
  int Calls = 0;
  void SetBrightness(float) override {}
  void SetViewDistance(float) override {}
  void SetGeoPosition(double) override {}
  void SetLayers(const TCloudLayerSlot (&S)[kCloudLayerSlots]) override {
    for (int i = 0; i < kCloudLayerSlots; ++i) Slots[i] = S[i];
    ++Calls;
  }
  void Place(const TCoord3DDbl&) override {}
};

TEST(EnvironmentBlock, ApplyRunsTheSettersSoDerivedValuesFollow) {
  TExtScene scene(nullptr);
  RecordingClouds clouds;
  scene.SetClouds(&clouds);
  TEnvironmentBlock in = FullBlock();
  in.Water.WaveMode = wmAutomatic;
  const std::vector<uint8_t> bytes = Write(in);
  ASSERT_EQ(scene.ApplyEnvironmentBlock(bytes.data(), bytes.size()), bytes.size());

  ExpectF16(scene.WindSpeed(), 9.5f);
  ExpectAngle(scene.WindRz(), -3.0f);
  ExpectF16(scene.AirVisibility(), 12000);
  // The density is recomputed from the new temperature and delta.
  const double p = 101325.0 + scene.AirPressureDelta();
  // With 150 Pa and 295.5 K, both exact as 16-bit floats, this is 101475 / (287.1 × 295.5), about
  // 1.196 kg/m³.
  EXPECT_NEAR(AirDensity, p / (287.1 * scene.AirTemperature()), 1e-5);
  // The fog follows the visibility.
  EXPECT_NEAR(scene.AboveWaterFog().Density, 2.302585093 / scene.AirVisibility(), 1e-9);
  // One hand-over for the whole block, not one per layer; SetClouds by itself hands over none.
  EXPECT_EQ(clouds.Calls, 1);
  EXPECT_EQ(clouds.Slots[0].Altitude, 8000.25f);
  EXPECT_EQ(scene.CloudLayers()[1].CloudType, 3);
  // Automatic waves were made from the wind of the block.
  EXPECT_EQ(scene.WaveEngine().WaveParams().WaveMode, wmAutomatic);
  ExpectF16(scene.WaveEngine().WaveParams().Breaking, 0.7f);
  // clouds is declared after scene and so destroyed first; without this the scene would be left
  // with a dangling pointer.
  scene.SetClouds(nullptr);
}

}  // namespace
