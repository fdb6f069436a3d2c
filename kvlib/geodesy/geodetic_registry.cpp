/*
 * Holds the ellipsoids and datums that geodetic references point to, and hands them out as const
 * pointers. GeodeticsInitialize builds one registry from built-in tables and publishes it through
 * an atomic pointer; until then Registry() throws. Built-in records are fixed after construction
 * and found by binary search without a lock. Records made from a caller's numbers go into separate
 * lists under a lock, where an equal request returns the existing record. The pointers stay valid
 * until DestroyRegistry deletes the registry at unload.
 */
#include "kvlib/geodesy/geodetic_registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kvlib/core/errors.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/geodesy/builtin_tables.h"
#include "kvlib/geodesy/geo_checks.h"
#include "kvlib/geodesy/geodetic_conversions.h"
#include "kvlib/geodesy/registry_internal.h"

namespace kvlib {

namespace {

using namespace geo_detail;

// Arc seconds to radians.
constexpr double ArcSecond = 4.84813681109536e-6;

// Puts the first character in the highest byte, so comparing the numbers orders codes as comparing
// their bytes would. Shorter codes are filled with zeros: "WE" becomes 0x57450000. Characters
// after the fourth are not looked at.
uint32_t PackEllipsoidCode(const char* code) {
  uint32_t packed = 0;
  for (int i = 0; i < 4 && code[i] != '\0'; ++i)
    packed |= uint32_t(static_cast<unsigned char>(code[i])) << (24 - 8 * i);
  return packed;
}

// Folds only a to z, whatever the locale, so the sort order of the datums cannot change with the
// program's settings.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Byte-wise comparison of two codes with ASCII letters folded to capitals.
int CompareCodes(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    const unsigned char ca = static_cast<unsigned char>(UpperAscii(*a));
    const unsigned char cb = static_cast<unsigned char>(UpperAscii(*b));
    // When one code is the start of the other, its terminating zero is the smaller byte here, so
    // "WG" sorts before "WGE" and neither text is read past its end.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// Derived fields from a and 1/f.
void ComputeEllipsoid(SGeodeticEllipsoid& el, double a, double invF) {
  el.A = a;
  el.InvF = invF;
  // An infinite invF gives a flattening of zero and thus a sphere; all eccentricity terms below
  // then become zero.
  el.F = 1.0 / invF;
  el.B = a - a * el.F;
  // Square of the first eccentricity. For 1/f = 298.257 it is 0.0067056 - 0.0000112 = 0.0066944.
  el.E2 = 2.0 * el.F - el.F * el.F;
  el.E = std::sqrt(el.E2);
  el.E2Prime = el.E2 / (1.0 - el.E2);
  const double e2 = el.E2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
  // Sine series in multiples of the latitude, up to e^8. The C terms lead from geodetic to
  // conformal latitude and carry their own signs, so they are simply added; the D terms lead back.
  el.C2 = -(e2 / 2 + 5 * e4 / 24 + 3 * e6 / 32 + 281 * e8 / 5760);
  el.C4 = 5 * e4 / 48 + 7 * e6 / 80 + 697 * e8 / 11520;
  el.C6 = -(13 * e6 / 480 + 461 * e8 / 13440);
  el.C8 = 1237 * e8 / 161280;
  el.D2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
  el.D4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
  el.D6 = 7 * e6 / 120 + 81 * e8 / 1120;
  el.D8 = 4279 * e8 / 161280;
  const double root = std::sqrt(1.0 - e2);
  // The G terms are a series in e1 instead of e^2; they give the geodetic latitude from the
  // rectifying latitude, as the inverse transverse Mercator needs it.
  const double e1 = (1.0 - root) / (1.0 + root);
  const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
  el.G2 = 3 * e1 / 2 - 27 * e1_3 / 32;
  el.G4 = 21 * e1_2 / 16 - 55 * e1_4 / 32;
  el.G6 = 151 * e1_3 / 96;
  el.G8 = 1097 * e1_4 / 512;
  // Meridian arc from the equator: a * (A0 phi - A2 sin 2phi + A4 sin 4phi - A6 sin 6phi). These
  // are stored positive, so the caller has to supply the alternating signs.
  el.A0 = 1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256;
  el.A2 = 3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024;
  el.A4 = 15 * e4 / 256 + 45 * e6 / 1024;
  el.A6 = 35 * e6 / 3072;
  // Multiplying an arc length by this gives the rectifying latitude without a division.
  el.InvAA0 = 1.0 / (a * el.A0);
}

// Owner of all ellipsoid and datum records. The public tables are filled by the constructor and
// only read afterwards, which is why the const lookups take no lock; whatever grows later is
// private and guarded by FLock.
class CGeodeticsRegistry {
 public:
  CGeodeticsRegistry();

  const SGeodeticEllipsoid* FindEllipsoid(const char* code) const;
  const SGeodeticDatum* FindDatum(const char* code) const;
  const SGeodeticDatum* FindOldName(const char* name) const;
  const std::string* OldNameOf(const SGeodeticDatum* datum) const;

  const SGeodeticEllipsoid* CreateUserEllipsoid(double a, double invF);
  const SGeodeticDatum* CreateUserDatum(const SGeodeticEllipsoid* ellipsoid, double dX, double dY,
                                        double dZ, double rX, double rY, double rZ, double scale);
  const SGeodeticDatum* CreateUserDatum(const SGeoCoord2D& position, const SGeoCoord2D& offset);
  bool IsUserDatum(const SGeodeticDatum* datum);

  // Sorted by packed code; never resized after construction, so pointers to
  // its elements stay valid.
  std::vector<SGeodeticEllipsoid> Ellipsoids;
  // Each datum has its own allocation, so the sorted insertion can move the entries while pointers
  // to the records stay good.
  std::vector<std::unique_ptr<SGeodeticDatum>> Datums;  // sorted by code, ignoring case
  // Indexed by chart datum number; an entry stays null where the table has no code for that
  // number.
  std::array<const SGeodeticDatum*, PLMDatumCount> PLMDatums{};
  std::vector<std::pair<std::string, const SGeodeticDatum*>> OldNames;  // sorted byte-wise
  const SGeodeticEllipsoid* WGS84Ellipsoid = nullptr;
  const SGeodeticDatum* WGS84Datum = nullptr;
  const SGeodeticDatum* RDDatum = nullptr;

 private:
  // Returns a record that the caller owns and still has to put into a list. It compares with
  // WGS84Ellipsoid, so that member has to be set before the first call.
  SGeodeticDatum* NewDatum(const SGeodeticEllipsoid* ellipsoid, int kind, double dX, double dY,
                           double dZ, double rX, double rY, double rZ, double scale) const;

  // Guards the three user lists.
  CCriticalSection FLock;
  // Held by unique_ptr because these lists keep growing after pointers to their records have been
  // handed out.
  std::vector<std::unique_ptr<SGeodeticEllipsoid>> FUserEllipsoids;
  std::vector<std::unique_ptr<SGeodeticDatum>> FUserDatums1;  // from position and offset
  std::vector<std::unique_ptr<SGeodeticDatum>> FUserDatums2;  // from seven parameters
};

// Takes the registry as an argument instead of calling Registry(), because the constructor uses it
// while the registry is not yet published.
const SGeodeticEllipsoid* SafeEllipsoid(const CGeodeticsRegistry& r, const char* code) {
  if (const SGeodeticEllipsoid* el = r.FindEllipsoid(code)) return el;
  throw EGeodeticsError(EGeodeticsError::ecEllipsoidNotFound,
                        "GeodeticEllipsoidCreateSafe: Ellipsoid code " + std::string(code) +
                            " not found.");
}

const SGeodeticDatum* SafeDatum(const CGeodeticsRegistry& r, const char* code) {
  if (const SGeodeticDatum* d = r.FindDatum(code)) return d;
  throw EGeodeticsError(EGeodeticsError::ecDatumNotFound,
                        "GeodeticDatumCreateSafe: Datum code " + std::string(code) + " not found.");
}

// Set by GeodeticsInitialize and cleared by the unload cleanup; the tables
// are read without a lock (they never change). Atomic so that any thread
// sees them complete once it sees the pointer; on x86 the load costs nothing.
std::atomic<CGeodeticsRegistry*> registry{nullptr};
// Serialises creation and destruction of the registry. Readers do not take it; they rely on the
// atomic pointer alone.
std::mutex registryCreation;

CGeodeticsRegistry& Registry() {
  CGeodeticsRegistry* r = registry.load(std::memory_order_acquire);
  if (!r)
    throw EGeodeticsError(EGeodeticsError::ecNotImplemented,
                          "Geodetics: GeodeticsInitialize has not been called.");
  return *r;
}

SGeodeticDatum* CGeodeticsRegistry::NewDatum(const SGeodeticEllipsoid* ellipsoid, int kind,
                                             double dX, double dY, double dZ, double rX,
                                             double rY, double rZ, double scale) const {
  // The braces zero the fields that are not set below, such as Position and Offset, which only
  // datums made from a position and offset fill in.
  auto* d = new SGeodeticDatum{};
  d->Code = d->Area = d->Name = d->Reference = "";
  d->Ellipsoid = ellipsoid;
  d->Kind = kind;
  d->DX = dX;
  d->DY = dY;
  d->DZ = dZ;
  d->RX = rX;
  d->RY = rY;
  d->RZ = rZ;
  d->Scale = scale;
  // The ellipsoid is compared by address, so one created by a caller with the same axes does not
  // count as WGS 84. The numbers have to match exactly.
  d->WGS84Identical = ellipsoid == WGS84Ellipsoid && dX == 0 && dY == 0 && dZ == 0 && rX == 0 &&
                      rY == 0 && rZ == 0 && scale == 1.0;
  // Has to come last, since the matrices are built from the parameters set above.
  BuildDatumMatrices(*d);
  return d;
}

CGeodeticsRegistry::CGeodeticsRegistry() {
  // 1. Ellipsoids (the table is in code order; sorting makes sure of it).
  Ellipsoids.reserve(BuiltinEllipsoidCount);
  for (const SBuiltinEllipsoidRow& row : BuiltinEllipsoids) {
    SGeodeticEllipsoid el{};
    el.Code = PackEllipsoidCode(row.Code);
    el.Name = row.Name;
    el.Area = row.Area;
    el.Reference = row.Reference;
    el.Kind = GEO_KIND_BUILTIN;
    ComputeEllipsoid(el, row.A, row.InvF);
    Ellipsoids.push_back(el);
  }
  std::stable_sort(Ellipsoids.begin(), Ellipsoids.end(),
                   [](const auto& x, const auto& y) { return x.Code < y.Code; });
  // Needed before the datum loop, as NewDatum compares each ellipsoid with it.
  WGS84Ellipsoid = SafeEllipsoid(*this, "WE");

  // 3. Datums: published shifts and rotations into the mirrored global frame.
  Datums.reserve(BuiltinDatumCount);
  for (const SBuiltinDatumRow& row : BuiltinDatums) {
    const SGeodeticEllipsoid* el = SafeEllipsoid(*this, row.EllipsoidCode);
    // The global frame has its y axis mirrored. A mirror in y reverses the shift along y and the
    // rotations about x and z, but leaves the rotation about y as it is. Ppm becomes a factor: 4
    // ppm gives 1.000004. Negating a zero gives -0.0, which still equals 0 when NewDatum looks for
    // WGS 84.
    std::unique_ptr<SGeodeticDatum> d(NewDatum(el, GEO_KIND_BUILTIN, row.DX, -row.DY, row.DZ,
                                               -row.RX * ArcSecond, row.RY * ArcSecond,
                                               -row.RZ * ArcSecond, 1.0 + row.Ppm * 1e-6));
    d->Code = row.Code;
    d->Name = row.Name;
    d->Area = row.Area;
    d->Reference = row.Reference;
    // Keeps the list sorted while it grows, with the same comparison that FindDatum uses. The code
    // has to be set beforehand, because later insertions compare against it.
    auto at = std::upper_bound(Datums.begin(), Datums.end(), row.Code,
                               [](const char* code, const std::unique_ptr<SGeodeticDatum>& x) {
                                 return CompareCodes(code, x->Code) < 0;
                               });
    Datums.insert(at, std::move(d));
  }
  WGS84Datum = SafeDatum(*this, "WGE");
  RDDatum = SafeDatum(*this, "RD-OLD");

  // 4. PLM chart datum numbers.
  for (int i = 0; i < PLMDatumCount; ++i)
    if (PLMDatumCodes[i]) PLMDatums[i] = SafeDatum(*this, PLMDatumCodes[i]);

  // 5. Older display names, sorted byte-wise for the exact lookup.
  OldNames.reserve(OldDatumNameCount);
  for (const SOldDatumNameRow& row : OldDatumNames)
    OldNames.emplace_back(row.Name, SafeDatum(*this, row.Code));
  std::stable_sort(OldNames.begin(), OldNames.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
}

const SGeodeticEllipsoid* CGeodeticsRegistry::FindEllipsoid(const char* code) const {
  const uint32_t packed = PackEllipsoidCode(code);
  auto at = std::lower_bound(Ellipsoids.begin(), Ellipsoids.end(), packed,
                             [](const SGeodeticEllipsoid& x, uint32_t c) { return x.Code < c; });
  // lower_bound only finds the first code that is not smaller, so equality is checked separately.
  // A packed value of zero stands for no code and never matches.
  return (at != Ellipsoids.end() && at->Code == packed && packed != 0) ? &*at : nullptr;
}

const SGeodeticDatum* CGeodeticsRegistry::FindDatum(const char* code) const {
  // Letter case is ignored here, unlike in the ellipsoid lookup: "wge" finds "WGE".
  auto at = std::lower_bound(Datums.begin(), Datums.end(), code,
                             [](const std::unique_ptr<SGeodeticDatum>& x, const char* c) {
                               return CompareCodes(x->Code, c) < 0;
                             });
  return (at != Datums.end() && CompareCodes((*at)->Code, code) == 0) ? at->get() : nullptr;
}

const SGeodeticDatum* CGeodeticsRegistry::FindOldName(const char* name) const {
  // Old names have to match byte for byte, including case.
  const std::string_view key(name);
  auto at = std::lower_bound(OldNames.begin(), OldNames.end(), key,
                             [](const auto& x, std::string_view k) { return x.first < k; });
  return (at != OldNames.end() && at->first == key) ? at->second : nullptr;
}

const std::string* CGeodeticsRegistry::OldNameOf(const SGeodeticDatum* datum) const {
  // The names are sorted by text, not by datum, so this is a linear search. Going backwards means
  // that of several old names for one datum the last in byte order is returned.
  for (auto it = OldNames.rbegin(); it != OldNames.rend(); ++it)
    if (it->second == datum) return &it->first;
  return nullptr;
}

const SGeodeticEllipsoid* CGeodeticsRegistry::CreateUserEllipsoid(double a, double invF) {
  // Held over both the search and the insertion, so two threads asking for the same numbers get
  // one record instead of two.
  std::lock_guard guard(FLock);
  for (auto it = FUserEllipsoids.rbegin(); it != FUserEllipsoids.rend(); ++it)
    if ((*it)->A == a && (*it)->InvF == invF) return it->get();
  auto el = std::make_unique<SGeodeticEllipsoid>();
  el->Name = el->Area = el->Reference = "";
  el->Kind = GEO_KIND_USER;
  ComputeEllipsoid(*el, a, invF);
  FUserEllipsoids.push_back(std::move(el));
  return FUserEllipsoids.back().get();
}

const SGeodeticDatum* CGeodeticsRegistry::CreateUserDatum(const SGeodeticEllipsoid* ellipsoid,
                                                          double dX, double dY, double dZ,
                                                          double rX, double rY, double rZ,
                                                          double scale) {
  std::lock_guard guard(FLock);
  // Looks for an existing record with exactly these values, so equal requests share one address.
  // The ellipsoid is compared by pointer, which works because CreateUserEllipsoid likewise returns
  // one record for equal axes.
  for (auto it = FUserDatums2.rbegin(); it != FUserDatums2.rend(); ++it) {
    const SGeodeticDatum& d = **it;
    if (d.Ellipsoid == ellipsoid && d.DX == dX && d.DY == dY && d.DZ == dZ && d.RX == rX &&
        d.RY == rY && d.RZ == rZ && d.Scale == scale)
      return &d;
  }
  FUserDatums2.emplace_back(
      NewDatum(ellipsoid, GEO_KIND_SEVEN_PARAMETERS, dX, dY, dZ, rX, rY, rZ, scale));
  return FUserDatums2.back().get();
}

const SGeodeticDatum* CGeodeticsRegistry::CreateUserDatum(const SGeoCoord2D& position,
                                                          const SGeoCoord2D& offset) {
  std::lock_guard guard(FLock);
  for (auto it = FUserDatums1.rbegin(); it != FUserDatums1.rend(); ++it) {
    const SGeodeticDatum& d = **it;
    if (d.Position.Lat == position.Lat && d.Position.Long == position.Long &&
        d.Offset.Lat == offset.Lat && d.Offset.Long == offset.Long)
      return &d;
  }
  // The shift is the vector between two points on the WGS 84 ellipsoid, the position and the
  // position plus offset. As it is a constant translation, it reproduces the given offset at that
  // position and only roughly elsewhere. A zero offset makes both points equal and yields a datum
  // marked WGS84Identical.
  SCoord3DDbl g1, g2;
  GeoToGlobal(g1, position, WGS84Ellipsoid);
  GeoToGlobal(g2, SGeoCoord2D{position.Lat + offset.Lat, position.Long + offset.Long},
              WGS84Ellipsoid);
  std::unique_ptr<SGeodeticDatum> d(NewDatum(WGS84Ellipsoid, GEO_KIND_USER, g2.x - g1.x,
                                             g2.y - g1.y, g2.z - g1.z, 0, 0, 0, 1.0));
  d->Position = position;
  d->Offset = offset;
  FUserDatums1.push_back(std::move(d));
  return FUserDatums1.back().get();
}

// Compares addresses only, in both lists of user datums, and holds the lock because another thread
// may be adding a record.
bool CGeodeticsRegistry::IsUserDatum(const SGeodeticDatum* datum) {
  std::lock_guard guard(FLock);
  for (const auto& d : FUserDatums1)
    if (d.get() == datum) return true;
  for (const auto& d : FUserDatums2)
    if (d.get() == datum) return true;
  return false;
}

void DestroyRegistry() {
  std::lock_guard guard(registryCreation);
  // The pointer is set to null as it is taken over, so later calls of Registry() throw. Every
  // record pointer handed out before becomes invalid here.
  delete registry.exchange(nullptr, std::memory_order_acq_rel);
}

// Copies a text and its terminating zero when the buffer holds it; length
// becomes the needed size either way.
bool CopyWithLength(const std::string_view text, int32_t& length, char* buffer) {
  const int32_t needed = static_cast<int32_t>(text.size()) + 1;
  // Evaluated before length is overwritten with the needed size. "WGE" needs 4 bytes, the
  // terminating zero included.
  const bool fits = buffer && length >= needed;
  length = needed;
  if (!fits) return false;
  // An empty view may hold a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

}  // namespace

void GeodeticsInitialize() {
  std::lock_guard guard(registryCreation);
  // A repeated call changes nothing. The relaxed load is enough because the mutex already orders
  // it with the store below.
  if (registry.load(std::memory_order_relaxed)) return;
  AddExitProc(DestroyRegistry);
  // The constructor finishes before the pointer is stored, and the release pairs with the acquire
  // in Registry(), so a reader never sees half-filled tables. If the constructor throws, the
  // pointer stays null and the cleanup has nothing to delete.
  registry.store(new CGeodeticsRegistry(), std::memory_order_release);
}

bool GeodeticEllipsoidCreate(const char* code, const SGeodeticEllipsoid*& ellipsoid) {
  ellipsoid = code ? Registry().FindEllipsoid(code) : nullptr;
  return ellipsoid != nullptr;
}

const SGeodeticEllipsoid* GeodeticEllipsoidCreate(double a, double invF) {
  return Registry().CreateUserEllipsoid(a, invF);
}

// Meant to be called twice: with a null list to learn the count, then with an array of that size.
// The entries come in code order, without the ellipsoids created by callers.
bool GeodeticEllipsoidGetList(int32_t& count, const SGeodeticEllipsoid** list) {
  const CGeodeticsRegistry& r = Registry();
  const bool fits = list && count >= BuiltinEllipsoidCount;
  count = BuiltinEllipsoidCount;
  if (!fits) return false;
  for (int i = 0; i < BuiltinEllipsoidCount; ++i) list[i] = &r.Ellipsoids[i];
  return true;
}

// Reverses PackEllipsoidCode: 0x57450000 gives "WE" and a length of 3. A zero byte ends the code
// early.
bool GeodeticEllipsoidCodeToStr(uint32_t code, int& length, char* buffer) {
  int pos = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char letter = static_cast<char>((code >> shift) & 0xFF);
    if (letter == 0) break;
    // Letters that fit are written even when the whole text does not, so after a false result the
    // buffer may hold a beginning without its terminating zero.
    if (buffer && pos < length) buffer[pos] = letter;
    ++pos;
  }
  const bool fits = buffer && pos < length;
  if (fits) buffer[pos] = '\0';
  length = pos + 1;
  return fits;
}

bool GeodeticDatumCreate(const char* code, const SGeodeticDatum*& datum) {
  datum = code ? Registry().FindDatum(code) : nullptr;
  return datum != nullptr;
}

// The datum stores the ellipsoid pointer and makes no copy, so the ellipsoid has to live as long
// as the datum.
const SGeodeticDatum* GeodeticDatumCreate(const SGeodeticEllipsoid* ellipsoid, double dX,
                                          double dY, double dZ, double rX, double rY, double rZ,
                                          double scale) {
  CheckedEllipsoid(ellipsoid, "GeodeticDatumCreate");
  return Registry().CreateUserDatum(ellipsoid, dX, dY, dZ, rX, rY, rZ, scale);
}

const SGeodeticDatum* GeodeticDatumCreate(const SGeoCoord2D& position, const SGeoCoord2D& offset) {
  return Registry().CreateUserDatum(position, offset);
}

const SGeodeticDatum* GeodeticDatumCreateFromPLM(int16_t number) {
  // Fetched before the range check, so a missing initialisation throws even for a number outside
  // the table. Such a number gives null, just like one without a datum.
  const CGeodeticsRegistry& r = Registry();
  if (number < 0 || number >= PLMDatumCount) return nullptr;
  return r.PLMDatums[number];
}

bool GeodeticDatumCreateFromOldName(const char* name, const SGeodeticDatum*& datum) {
  datum = name ? Registry().FindOldName(name) : nullptr;
  return datum != nullptr;
}

// A datum without an old name yields an empty text and a length of 1. A true result therefore
// means that the text fitted, not that a name exists.
bool GeodeticDatumGetOldName(const SGeodeticDatum* datum, int32_t& length, char* buffer) {
  const std::string* name = Registry().OldNameOf(datum);
  return CopyWithLength(name ? std::string_view(*name) : std::string_view(), length, buffer);
}

// Follows the same two-call pattern as GeodeticEllipsoidGetList; the order is by code, ignoring
// case, and datums created by callers are not included.
bool GeodeticDatumGetList(int32_t& count, const SGeodeticDatum** list) {
  const CGeodeticsRegistry& r = Registry();
  const bool fits = list && count >= BuiltinDatumCount;
  count = BuiltinDatumCount;
  if (!fits) return false;
  for (int i = 0; i < BuiltinDatumCount; ++i) list[i] = r.Datums[i].get();
  return true;
}

// Built-in datums are recognised by their code, without a lock; user datums by their address,
// under the registry's lock.
bool GeodeticDatumIsValid(const SGeodeticDatum* datum) {
  CGeodeticsRegistry& r = Registry();
  if (!datum) return false;
  if (datum->Code && r.FindDatum(datum->Code)) return true;
  return r.IsUserDatum(datum);
}

// Compares the seven transformation numbers exactly, without a tolerance, so two separate records
// can count as equal. Two null pointers are equal, while one null is not equal to a datum.
bool GeodeticDatumIsEqualParams(const SGeodeticDatum* a, const SGeodeticDatum* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->WGS84Identical && b->WGS84Identical) return true;
  return a->DX == b->DX && a->DY == b->DY && a->DZ == b->DZ && a->RX == b->RX &&
         a->RY == b->RY && a->RZ == b->RZ && a->Scale == b->Scale;
}

// These three are looked up once during construction, so repeated calls return the same address
// and callers may compare by pointer.
const SGeodeticEllipsoid* GeodeticWGS84Ellipsoid() { return Registry().WGS84Ellipsoid; }
const SGeodeticDatum* GeodeticWGS84Datum() { return Registry().WGS84Datum; }
const SGeodeticDatum* GeodeticRDDatum() { return Registry().RDDatum; }

// Throws where GeodeticEllipsoidCreate returns false. A null code is replaced by an empty text, so
// that neither the lookup nor the error message reads through a null pointer.
const SGeodeticEllipsoid* GeodeticEllipsoidCreateSafe(const char* code) {
  return SafeEllipsoid(Registry(), code ? code : "");
}

const SGeodeticDatum* GeodeticDatumCreateSafe(const char* code) {
  return SafeDatum(Registry(), code ? code : "");
}

}  // namespace kvlib
