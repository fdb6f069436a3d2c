/*
 * Checks the geodetic registry through its public functions, plus a few internal lookups: built-in
 * records against published constants and data files, code and name lookups, user records, and
 * creation from several threads. Records are mostly compared by pointer, because the registry
 * hands out one shared record per code or parameter set, so equal values in a different record
 * count as a mismatch. The registry is process-wide and keeps user records until unload, so a
 * record created in one test is still there in the next; the tests therefore compare identities
 * and do not count user records. No test here calls GeodeticsInitialize, which has to run before
 * any lookup.
 */
#include "kvlib/geodesy/geodetic_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodesy_testing.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {
namespace {

// Radians per second of arc, pi / 180 / 3600. The published rotations are in arc seconds, the
// records in radians.
constexpr double ArcSecond = 4.84813681109536e-6;

using GeodeticRegistry = GeodesyTest;

// Tolerances follow the digits of the published figures: B is quoted to 0.1 mm, so it is held to
// 1e-4 m.
TEST_F(GeodeticRegistry, WGS84EllipsoidHasPublishedDerivedConstants) {
  const SGeodeticEllipsoid* we = Ellipsoid("WE");
  EXPECT_EQ(we->Code, 0x57450000u);
  EXPECT_STREQ(we->Name, "WGS 1984");
  EXPECT_EQ(we->Kind, GEO_KIND_BUILTIN);
  // Published WGS 84 constants (NIMA TR8350.2, table 3.3).
  EXPECT_NEAR(we->B, 6356752.3142, 1e-4);
  EXPECT_NEAR(we->E2, 6.69437999014e-3, 1e-14);
  EXPECT_NEAR(we->E2Prime, 6.73949674228e-3, 1e-14);
  EXPECT_NEAR(we->E, 8.1819190842622e-2, 1e-13);
  EXPECT_DOUBLE_EQ(we->F, 1 / 298.257223563);
  // The inverse flattening is stored as given, so it must match exactly; F comes from a division
  // and is compared within a few units in the last place.
  EXPECT_EQ(we->InvF, 298.257223563);
  // Quarter meridian 10 001 965.729 m (published for WGS 84).
  const double quarter = we->A * (we->A0 * M_PI / 2);
  // At the pole the sine terms of the meridian arc series are zero, which leaves a A0 pi / 2 as
  // the whole quarter meridian. An error in A0 shows here undisturbed by A2 to A6.
  EXPECT_NEAR(quarter, 10001965.729, 0.01);
  EXPECT_DOUBLE_EQ(we->InvAA0, 1 / (we->A * we->A0));
}

// Stops at 85 degrees on both sides because the closed form takes the tangent of 45 degrees + phi
// / 2, which grows without bound towards 90. The limit of 1e-10 rad is about 0.6 mm on the ground.
TEST_F(GeodeticRegistry, LatitudeSeriesInvertEachOtherAndMatchClosedForms) {
  const SGeodeticEllipsoid* el = Ellipsoid("BR");
  for (double deg = -85; deg <= 85; deg += 5) {
    const double phi = deg * M_PI / 180;
    // Conformal latitude in closed form (Snyder 3-1).
    const double es = el->E * std::sin(phi);
    const double chiExact =
        2 * std::atan(std::tan(M_PI / 4 + phi / 2) * std::pow((1 - es) / (1 + es), el->E / 2)) -
        M_PI / 2;
    const double chi = phi + el->C2 * std::sin(2 * phi) + el->C4 * std::sin(4 * phi) +
                       el->C6 * std::sin(6 * phi) + el->C8 * std::sin(8 * phi);
    EXPECT_NEAR(chi, chiExact, 1e-10) << deg;
    // The inverse series starts from the closed-form value and not from chi, so an error in the C
    // terms cannot hide or add to one in the D terms.
    const double back = chiExact + el->D2 * std::sin(2 * chiExact) + el->D4 * std::sin(4 * chiExact) +
                        el->D6 * std::sin(6 * chiExact) + el->D8 * std::sin(8 * chiExact);
    EXPECT_NEAR(back, phi, 1e-10) << deg;
  }
}

TEST_F(GeodeticRegistry, EllipsoidCodesAreCaseSensitiveAndPacked) {
  // Starts as a non-null dummy that is never dereferenced, so the null seen after the failed
  // lookup must have been written by the call.
  const SGeodeticEllipsoid* e = reinterpret_cast<const SGeodeticEllipsoid*>(1);
  EXPECT_FALSE(GeodeticEllipsoidCreate("we", e));
  EXPECT_EQ(e, nullptr);
  EXPECT_FALSE(GeodeticEllipsoidCreate("", e));
  EXPECT_FALSE(GeodeticEllipsoidCreate("XX", e));
  // Letters past the fourth are ignored; "WE" is not "WEX".
  EXPECT_FALSE(GeodeticEllipsoidCreate("WEX", e));
  EXPECT_TRUE(GeodeticEllipsoidCreate("WE", e));
  EXPECT_EQ(e->A, 6378137.0);
}

TEST_F(GeodeticRegistry, EllipsoidCodeToStrReportsNeededLength) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // Exactly enough for "WE": two letters and the terminating zero.
  int length = 3;
  EXPECT_TRUE(GeodeticEllipsoidCodeToStr(0x57450000u, length, buf));
  EXPECT_EQ(length, 3);
  EXPECT_STREQ(buf, "WE");
  std::memset(buf, 'x', sizeof buf);
  // One byte short: both letters are still written but the zero is not, so buf[2] keeps its 'x'.
  // After a false result the buffer must not be read as a C string.
  length = 2;
  EXPECT_FALSE(GeodeticEllipsoidCodeToStr(0x57450000u, length, buf));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(buf[0], 'W');
  EXPECT_EQ(buf[1], 'E');
  EXPECT_EQ(buf[2], 'x');
  length = 5;
  EXPECT_TRUE(GeodeticEllipsoidCodeToStr(0x41424344u, length, buf));
  EXPECT_STREQ(buf, "ABCD");
  EXPECT_EQ(length, 5);
}

TEST_F(GeodeticRegistry, ListsAreInCodeOrderAndNeedRoom) {
  // Too small for the 232 datums, so the call only reports the count. The vector was filled with
  // nulls to show that no entry was written.
  int32_t count = 10;
  std::vector<const SGeodeticDatum*> datums(300, nullptr);
  EXPECT_FALSE(GeodeticDatumGetList(count, datums.data()));
  EXPECT_EQ(count, 232);
  EXPECT_EQ(datums[0], nullptr);
  count = 300;
  ASSERT_TRUE(GeodeticDatumGetList(count, datums.data()));
  EXPECT_EQ(count, 232);
  EXPECT_STREQ(datums[0]->Code, "ADI-A");
  EXPECT_STREQ(datums[231]->Code, "ZAN");
  // Compares without case, as datum lookup does. The strict less-than also rules out two codes
  // that differ only in case.
  for (int i = 1; i < 232; ++i) EXPECT_LT(strcasecmp(datums[i - 1]->Code, datums[i]->Code), 0);

  std::vector<const SGeodeticEllipsoid*> ellipsoids(25);
  count = 24;
  EXPECT_FALSE(GeodeticEllipsoidGetList(count, ellipsoids.data()));
  EXPECT_EQ(count, 25);
  ASSERT_TRUE(GeodeticEllipsoidGetList(count, ellipsoids.data()));
  // Codes are packed big-end first, so comparing them as integers gives letter order, and a
  // shorter code sorts before a longer one that begins with it.
  for (int i = 1; i < 25; ++i) EXPECT_LT(ellipsoids[i - 1]->Code, ellipsoids[i]->Code);
}

TEST_F(GeodeticRegistry, EveryBuiltinDatumHasTextsAndMatchingMatrices) {
  int32_t count = 232;
  std::vector<const SGeodeticDatum*> datums(232);
  ASSERT_TRUE(GeodeticDatumGetList(count, datums.data()));
  int nima = 0, identical = 0;
  for (const SGeodeticDatum* d : datums) {
    SCOPED_TRACE(d->Code);
    EXPECT_GT(std::strlen(d->Name), 0u);
    EXPECT_GT(std::strlen(d->Area), 0u);
    EXPECT_TRUE(GeodeticDatumIsValid(d));
    // Rows that cite this source carry only three shifts, so their rotation must be exactly 0 and
    // their scale exactly 1.
    if (std::strstr(d->Reference, "NIMA TR8350.2")) {
      ++nima;
      EXPECT_EQ(d->RX, 0.0);
      EXPECT_EQ(d->Scale, 1.0);
    }
    if (d->WGS84Identical) ++identical;
    // From-WGS 84 undoes to-WGS 84.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += d->ToWGS84.M[i][k] * d->FromWGS84.M[k][j];
        // Points are row vectors, so row 3 holds the translation in metres. Shifts of hundreds of
        // metres leave larger rounding errors there than the rotation rows have, hence 1e-8
        // against 1e-14.
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, i == 3 ? 1e-8 : 1e-14);
      }
  }
  EXPECT_EQ(nima, 226);
  EXPECT_EQ(identical, 2);  // WGE and KGS
}

// Splits a test data file into fields, skipping empty lines and lines that start with '#'. A file
// that cannot be opened gives no rows, not an error, so callers must check the row count.
std::vector<std::vector<std::string>> ReadRows(const std::string& file, char separator) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/kvlib/geodesy/testdata/" + file);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    // With a space as separator, empty fields are dropped, so a run of spaces counts as one. With
    // a tab they are kept, so an empty column does not move the later ones.
    for (std::string field; std::getline(split, field, separator);)
      if (!field.empty() || separator == '\t') fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Every built-in datum against the published values (datum_values.txt) and
// the names and areas of the public datum lists (datum-names.tsv, compiled
// from NIMA TR8350.2's local datum list), row by row in code order.
TEST_F(GeodeticRegistry, EveryBuiltinDatumHasThePublishedValuesAndNames) {
  const auto values = ReadRows("datum_values.txt", ' ');
  auto names = ReadRows("datum-names.tsv", '\t');
  // Erasing the first element of an empty vector is undefined, so an unreadable file has to end
  // the test here.
  ASSERT_FALSE(names.empty());
  names.erase(names.begin());  // the header row
  ASSERT_EQ(values.size(), 232u);
  ASSERT_EQ(names.size(), 232u);
  int32_t count = 232;
  std::vector<const SGeodeticDatum*> datums(232);
  ASSERT_TRUE(GeodeticDatumGetList(count, datums.data()));
  for (size_t i = 0; i < datums.size(); ++i) {
    const SGeodeticDatum* d = datums[i];
    const std::vector<std::string>& v = values[i];
    const std::vector<std::string>& n = names[i];
    SCOPED_TRACE(v[0]);
    // Five fields are code, ellipsoid and three shifts; nine add three rotations and a scale in
    // parts per million. This must be an ASSERT, since the code below indexes up to v[8].
    ASSERT_TRUE(v.size() == 5 || v.size() == 9) << v.size();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_STREQ(d->Code, v[0].c_str());
    EXPECT_EQ(n[0], v[0]);
    EXPECT_STREQ(d->Name, n[1].c_str());
    EXPECT_STREQ(d->Area, n[2].c_str());
    EXPECT_EQ(d->Ellipsoid, Ellipsoid(v[1].c_str()));
    // Shifts are compared exactly, because the same decimal text gives the same double and
    // negation does not round. Rotations and scale go through arithmetic and get a few units of
    // slack.
    EXPECT_EQ(d->DX, std::stod(v[2]));
    // The library's frame mirrors the y axis, so the y shift changes sign: a published -11 is
    // stored as 11.
    EXPECT_EQ(d->DY, -std::stod(v[3]));
    EXPECT_EQ(d->DZ, std::stod(v[4]));
    const bool rotated = v.size() == 9;
    // Mirroring y reverses the sense of rotations about x and z but not about y, so RX and RZ are
    // negated and RY is not.
    EXPECT_DOUBLE_EQ(d->RX, rotated ? -std::stod(v[5]) * ArcSecond : 0.0);
    EXPECT_DOUBLE_EQ(d->RY, rotated ? std::stod(v[6]) * ArcSecond : 0.0);
    EXPECT_DOUBLE_EQ(d->RZ, rotated ? -std::stod(v[7]) * ArcSecond : 0.0);
    EXPECT_DOUBLE_EQ(d->Scale, rotated ? 1 + std::stod(v[8]) * 1e-6 : 1.0);
    // A datum without shift on the WGS 84 ellipsoid is WGS 84 itself.
    EXPECT_EQ(d->WGS84Identical, v[1] == "WE" && d->DX == 0 && d->DY == 0 && d->DZ == 0 && !rotated);
  }
}

// The rows hold the published values and the sign changes happen in the checks. For RD, rx =
// 0.4094 arc seconds becomes RX = -1.98483e-6 rad, and 4.0772 ppm becomes Scale = 1.0000040772.
TEST_F(GeodeticRegistry, TellingRowsAreConvertedToTheMirroredFrame) {
  struct Row {
    const char* code;
    const char* name;
    const char* area;
    const char* ellipsoid;
    double dx, dy, dz, rx, ry, rz, ppm;
  };
  const Row rows[] = {
      {"ADI-A", "Adindan", "Ethiopia", "CD", -165, -11, 206, 0, 0, 0, 0},
      {"EUR-A", "European 1950",
       "Western Europe (Austria, Denmark, France, Germany, Netherlands, Switzerland)", "IN", -87,
       -96, -120, 0, 0, 0, 0},
      {"PD", "Potsdam", "Germany", "BR", 591.28, 81.35, 396.39, -1.47685601, 0.07363654, 1.45829218,
       -9.819},
      {"RD", "RD", "Netherlands", "BR", 565.04, 49.91, 465.84, 0.4094, -0.3597, 1.8685, 4.0772},
      {"RD-OLD", "Bessel (NL.RD)", "Netherlands", "BR", 593.16, 26.15, 478.54, 0, 0, 0, 0},
      {"RTS", "RT90", "Sweden", "BR", 414.1, 41.3, 603.1, 0.855, -2.141, 7.023, 0},
      {"WGC", "WGS 1972", "World", "WD", 0, 0, 4.5, 0, 0, -0.554, 0.219},
      // Public copies of the NIMA tables differ in these; ours are kept.
      {"FOT", "Fort Thomas 1955", "Nevis, St. Kitts (Leeward Islands)", "CD", -7, 215, 255, 0, 0, 0, 0},
      {"TIL", "Timbalai 1948", "Brunei, E. Malaysia (Sabah Sarawak)", "EA", -679, 669, -48, 0, 0, 0, 0},
      {"SCK", "Schwarzeck", "Namibia", "BR", 616, 97, -251, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const SGeodeticDatum* d = Datum(r.code);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Name, r.name);
    EXPECT_STREQ(d->Area, r.area);
    EXPECT_EQ(d->Ellipsoid, Ellipsoid(r.ellipsoid));
    EXPECT_EQ(d->DX, r.dx);
    EXPECT_EQ(d->DY, -r.dy);
    EXPECT_EQ(d->DZ, r.dz);
    // Rows without rotation yield -0.0 here, which compares equal to the stored zero.
    EXPECT_DOUBLE_EQ(d->RX, -r.rx * ArcSecond);
    EXPECT_DOUBLE_EQ(d->RY, r.ry * ArcSecond);
    EXPECT_DOUBLE_EQ(d->RZ, -r.rz * ArcSecond);
    EXPECT_DOUBLE_EQ(d->Scale, 1 + r.ppm * 1e-6);
    EXPECT_EQ(d->Kind, GEO_KIND_BUILTIN);
  }
  EXPECT_TRUE(std::strstr(Datum("RD")->Reference, "PCTrans"));
  EXPECT_STREQ(Datum("WGE")->Reference, "NATO STANAG 2211");
}

TEST_F(GeodeticRegistry, DatumCodesIgnoreCase) {
  const SGeodeticDatum* d = nullptr;
  ASSERT_TRUE(GeodeticDatumCreate("wge", d));
  EXPECT_EQ(d, GeodeticWGS84Datum());
  EXPECT_TRUE(d->WGS84Identical);
  ASSERT_TRUE(GeodeticDatumCreate("rd-old", d));
  EXPECT_EQ(d, GeodeticRDDatum());
  EXPECT_FALSE(GeodeticDatumCreate("NOPE", d));
  EXPECT_EQ(d, nullptr);
  // A null code is an ordinary miss that returns false, not a precondition of the caller.
  EXPECT_FALSE(GeodeticDatumCreate(nullptr, d));
  EXPECT_TRUE(Datum("KGS")->WGS84Identical);
  EXPECT_FALSE(Datum("NAR-A")->WGS84Identical);  // GRS 80 is not the WE record
}

TEST_F(GeodeticRegistry, PLMNumbers) {
  struct Case {
    int number;
    const char* code;  // null: no datum
  };
  // Numbers 18 and 19 share ARF-M, so a datum does not identify one chart number. 214 and 220 lie
  // inside the range but have no datum, -1 and 224 lie just outside it, and the last two are the
  // limits of int16_t.
  const Case cases[] = {{209, "WGE"}, {18, "ARF-M"}, {19, "ARF-M"}, {1, "ADI-E"}, {222, "PD"},
                        {223, "KGS"}, {0, nullptr},  {214, nullptr}, {220, nullptr}, {-1, nullptr},
                        {224, nullptr}, {-32768, nullptr}, {32767, nullptr}};
  for (const Case& c : cases) {
    const SGeodeticDatum* d = GeodeticDatumCreateFromPLM(static_cast<int16_t>(c.number));
    if (c.code)
      EXPECT_EQ(d, Datum(c.code)) << c.number;
    else
      EXPECT_EQ(d, nullptr) << c.number;
  }
}

TEST_F(GeodeticRegistry, OldNames) {
  struct Case {
    const char* code;
    const char* oldName;
  };
  // RD has no old name; that still succeeds, with an empty string and a needed length of 1. "WGS
  // 1984" has 8 characters and needs 9.
  const Case cases[] = {{"NAS-D", "NAD 1927, NAS-S"}, {"SPK-A", "s-42, SPK"}, {"WGE", "WGS 1984"},
                        {"ATF", "Astro Beacon \"E\" 1945, ATF Iwo Jima"},
                        {"RD-OLD", "Bessel (NL.RD)"}, {"RD", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char buf[128];
    int32_t length = sizeof buf;
    EXPECT_TRUE(GeodeticDatumGetOldName(Datum(c.code), length, buf));
    EXPECT_STREQ(buf, c.oldName);
    EXPECT_EQ(length, int32_t(std::strlen(c.oldName) + 1));
    // Too small: false, the needed length, nothing written.
    length = int32_t(std::strlen(c.oldName));
    // A marker in the first byte shows that a failed call writes nothing, not even the terminating
    // zero. For RD this is the case of a zero-length buffer.
    buf[0] = '#';
    EXPECT_FALSE(GeodeticDatumGetOldName(Datum(c.code), length, buf));
    EXPECT_EQ(length, int32_t(std::strlen(c.oldName) + 1));
    EXPECT_EQ(buf[0], '#');
  }
  const SGeodeticDatum* d = nullptr;
  // Lookup by old name is not simply the reverse of GeodeticDatumGetOldName: NAS-D reports "NAD
  // 1927, NAS-S", yet "NAD 1927, NAS-D" also leads to NAS-D.
  EXPECT_TRUE(GeodeticDatumCreateFromOldName("NAD 1927, NAS-D", d));
  EXPECT_EQ(d, Datum("NAS-D"));
  // The two spaces belong to the name; matching is exact, so collapsing them would make such a
  // name unfindable.
  EXPECT_TRUE(GeodeticDatumCreateFromOldName("South Asia,  SOA", d));
  EXPECT_EQ(d, Datum("SOA"));
  EXPECT_FALSE(GeodeticDatumCreateFromOldName("wgs 1984", d));  // case-sensitive
  EXPECT_EQ(d, nullptr);
  EXPECT_FALSE(GeodeticDatumCreateFromOldName("", d));
}

TEST_F(GeodeticRegistry, UserEllipsoidsAreSharedButNeverBuiltin) {
  const SGeodeticEllipsoid* a = GeodeticEllipsoidCreate(6378137, 298.257223563);
  const SGeodeticEllipsoid* b = GeodeticEllipsoidCreate(6378137, 298.257223563);
  EXPECT_EQ(a, b);
  // The values equal those of WE, but a user ellipsoid stays a separate record. Code that tests
  // for the WE pointer depends on this.
  EXPECT_NE(a, Ellipsoid("WE"));
  EXPECT_EQ(a->Kind, GEO_KIND_USER);
  EXPECT_EQ(a->Code, 0u);
  EXPECT_STREQ(a->Name, "");
  EXPECT_EQ(a->B, Ellipsoid("WE")->B);
  EXPECT_NE(GeodeticEllipsoidCreate(6378137, 298.3), a);
}

TEST_F(GeodeticRegistry, UserDatums) {
  const SGeodeticEllipsoid* we = Ellipsoid("WE");
  const SGeodeticDatum* seven = GeodeticDatumCreate(we, 1, 2, 3, 0, 0, 0, 1);
  EXPECT_EQ(GeodeticDatumCreate(we, 1, 2, 3, 0, 0, 0, 1), seven);
  EXPECT_EQ(seven->Kind, GEO_KIND_SEVEN_PARAMETERS);
  EXPECT_FALSE(seven->WGS84Identical);
  EXPECT_TRUE(GeodeticDatumIsValid(seven));
  EXPECT_NE(GeodeticDatumCreate(we, 1, 2, 3.5, 0, 0, 0, 1), seven);
  // All zero on the WE record: WGS 84 identical; on a user copy of WE: not.
  EXPECT_TRUE(GeodeticDatumCreate(we, 0, 0, 0, 0, 0, 0, 1)->WGS84Identical);
  // The flag depends on which ellipsoid record is used, not on its values, so an equal user
  // ellipsoid does not qualify.
  EXPECT_FALSE(
      GeodeticDatumCreate(GeodeticEllipsoidCreate(6378137, 298.257223563), 0, 0, 0, 0, 0, 0, 1)
          ->WGS84Identical);

  const SGeoCoord2D position = {52 * M_PI / 180, 5 * M_PI / 180};
  const SGeodeticDatum* zero = GeodeticDatumCreate(position, SGeoCoord2D{0, 0});
  // A zero offset must give a shift of exactly zero, otherwise transforms would not skip this
  // datum.
  EXPECT_TRUE(zero->WGS84Identical);
  EXPECT_EQ(zero->Kind, GEO_KIND_USER);
  EXPECT_EQ(GeodeticDatumCreate(position, SGeoCoord2D{0, 0}), zero);
  const SGeodeticDatum* shifted = GeodeticDatumCreate(position, SGeoCoord2D{1e-5, 0});
  EXPECT_NE(shifted, zero);
  EXPECT_EQ(shifted->Position.Lat, position.Lat);
  EXPECT_EQ(shifted->Offset.Lat, 1e-5);
  // A shift of 1e-5 rad north at 52 degrees is the meridian radius times it.
  const double w = 1 - we->E2 * std::pow(std::sin(position.Lat), 2);
  // Radius of curvature in the meridian, a (1 - e^2) / w^1.5, with w^1.5 written as w sqrt(w). At
  // 52 degrees it is about 6375 km, so 1e-5 rad is a shift of about 63.75 m, checked to 1 mm.
  const double meridianRadius = we->A * (1 - we->E2) / (w * std::sqrt(w));
  EXPECT_NEAR(std::sqrt(shifted->DX * shifted->DX + shifted->DY * shifted->DY +
                        shifted->DZ * shifted->DZ),
              meridianRadius * 1e-5, 1e-3);

  // A copy of a valid record with its code replaced: having the other fields of EUR-A is not
  // enough to be valid.
  SGeodeticDatum fake = *Datum("EUR-A");
  fake.Code = "";
  EXPECT_FALSE(GeodeticDatumIsValid(&fake));
  EXPECT_FALSE(GeodeticDatumIsValid(nullptr));
}

TEST_F(GeodeticRegistry, EqualParams) {
  EXPECT_TRUE(GeodeticDatumIsEqualParams(Datum("WGE"), Datum("KGS")));
  // Equality is about the seven values, not the record, so two different built-in datums can be
  // equal.
  EXPECT_TRUE(GeodeticDatumIsEqualParams(Datum("EUR-G"), Datum("EUR-K")));  // same shifts
  EXPECT_FALSE(GeodeticDatumIsEqualParams(Datum("EUR-A"), Datum("EUR-B")));
  // Ellipsoids are not compared: NAR-A (GRS 80) equals the WGS 84 datum's values.
  EXPECT_TRUE(GeodeticDatumIsEqualParams(Datum("NAR-A"), Datum("WGE")));
  // The y shift is +96 although the published value for EUR-A is -96, because this overload takes
  // values already in the mirrored frame and does not negate them.
  const SGeodeticDatum* user = GeodeticDatumCreate(Ellipsoid("IN"), -87, 96, -120, 0, 0, 0, 1);
  EXPECT_TRUE(GeodeticDatumIsEqualParams(user, Datum("EUR-A")));
}

TEST_F(GeodeticRegistry, SafeLookupsRaiseWithCodes) {
  try {
    GeodeticEllipsoidCreateSafe("QQ");
    // Reached only if the lookup returns without throwing. FAIL also leaves the test function, so
    // the datum half would then not run.
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 2);
    EXPECT_STREQ(e.what(), "GeodeticEllipsoidCreateSafe: Ellipsoid code QQ not found.");
  }
  try {
    GeodeticDatumCreateSafe("QQQ");
    FAIL();
  } catch (const EGeodeticsError& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_STREQ(e.what(), "GeodeticDatumCreateSafe: Datum code QQQ not found.");
  }
  EXPECT_EQ(GeodeticDatumCreateSafe("wge"), GeodeticWGS84Datum());
}

TEST_F(GeodeticRegistry, ConcurrentCreationGivesOneRecordPerParameters) {
  constexpr int Threads = 8, Values = 50;
  // Sized before the threads start, so each thread appends only to its own inner vector and the
  // test needs no lock.
  std::vector<std::vector<const SGeodeticEllipsoid*>> got(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < Values; ++i) {
        // Threads request the same 50 axes, 6400000 to 6400049, in the same order, so they compete
        // to create the same records.
        got[t].push_back(GeodeticEllipsoidCreate(6400000 + i, 300));
        // Mixes datum creation in with the ellipsoids. Its result is not checked; it only adds
        // load on the registry while the ellipsoids are being created.
        GeodeticDatumCreate(SGeoCoord2D{0.1 * i, 0}, SGeoCoord2D{1e-6, 0});
        const SGeodeticDatum* d = nullptr;
        GeodeticDatumCreate("EUR-A", d);  // lock-free read alongside
      }
    });
  // Joining comes before the comparisons, which read vectors that the threads write, and keeps the
  // locals captured by reference alive long enough.
  for (auto& th : threads) th.join();
  // Equal pointer lists mean that no two threads got different records for the same axis.
  for (int t = 1; t < Threads; ++t) EXPECT_EQ(got[t], got[0]);
  // The set must hold 50 pointers, so different axes were not merged into one record.
  EXPECT_EQ(std::set<const SGeodeticEllipsoid*>(got[0].begin(), got[0].end()).size(), size_t(Values));
}

}  // namespace
}  // namespace kvlib
