/*
 * Starts the geodesy library once and keeps its shared handles in a single static state.
 * GeodeticsInit fills that state under a lock; the accessors read it through ReadyState, which
 * raises until the start has succeeded.
 */
#include "environment/geodetics.h"

#include <atomic>
#include <mutex>

namespace {

struct TGeodeticState {
  const kvlib::SGeodeticDatum* WGS84 = nullptr;
  const kvlib::SGeodeticDatum* RD = nullptr;
  kvlib::SGeodeticRef GeoRef{};
  std::atomic<bool> Ready{false};
};

TGeodeticState& State() {
  static TGeodeticState state;
  return state;
}

std::mutex& InitLock() {
  static std::mutex lock;
  return lock;
}

const TGeodeticState& ReadyState() {
  const TGeodeticState& s = State();
  // The accessors raise here instead of handing out null handles.
  if (!s.Ready) throw EGeodeticsError(1, "KvGeodetics: GeodeticsInit has not run.");
  return s;
}

}  // namespace

const kvlib::SGeodeticDatum* GeodeticDatumCreateSafe(const std::string& Code) {
  const kvlib::SGeodeticDatum* datum = nullptr;
  // A null datum counts as unknown even if the library reports success.
  if (!kvlib::GeodeticDatumCreate(Code.c_str(), datum) || !datum)
    throw EGeodeticsError(3, "GeodeticDatumCreateSafe: Unknown datum code \"" + Code + "\"");
  return datum;
}

void GeodeticsInit() {
  std::lock_guard<std::mutex> guard(InitLock());
  TGeodeticState& s = State();
  if (s.Ready) return;
  kvlib::GeodeticsInitialize();
  s.WGS84 = GeodeticDatumCreateSafe("WGE");
  s.RD = GeodeticDatumCreateSafe("RD-OLD");
  kvlib::GeodeticRefInitGeo(s.GeoRef, s.WGS84);
  // Set last, so a thread that sees it true also sees the finished handles. If a datum raises, it
  // stays false and a later call tries again.
  s.Ready = true;
}

bool GeodeticsInitialised() noexcept { return State().Ready; }

const kvlib::SGeodeticDatum* WGS84Datum() { return ReadyState().WGS84; }
const kvlib::SGeodeticDatum* RDDatum() { return ReadyState().RD; }
const kvlib::SGeodeticRef& WGS84GeoRef() { return ReadyState().GeoRef; }

IGeodeticCalibration* CreateGeodeticCalibration() {
  void* out = nullptr;
  kvlib::GeodeticCalibrationCreate(out);
  return static_cast<IGeodeticCalibration*>(out);
}
