/*
 * Finds the analogue box driver at run time and wraps its list and sample calls in fixed-width
 * types. Both wrappers go through Binding, which loads the library on first use and keeps the
 * outcome for the life of the process. They pass the driver buffers of long and copy narrowed
 * results to the caller only after a successful call.
 */
#include "platform/input/labjack_library.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The Linux driver's signatures: every integer is a C long.
using TListAll = long (*)(long* productIDs, long* serialNumbers, long* localIDs, long* powerList,
                          long (*calMatrix)[20], long* numberFound, long* fcddMaxSize, long* hvcMaxSize);
using TAISample = long (*)(long* idNum, long demo, long* stateIO, long updateIO, long ledOn, long numChannels,
                           long* channels, long* gains, long disableCal, long* overVoltage, float* voltages);

// Either all three members are set or all are null, so testing Handle is enough before calling
// through the pointers.
struct TBinding {
  void* Handle = nullptr;
  TListAll ListAll = nullptr;
  TAISample AISample = nullptr;
};

const TBinding& Binding() {
  static TBinding binding;
  static std::once_flag once;
  // A failed attempt also completes the once flag, so a library installed later is not noticed
  // until the process restarts.
  std::call_once(once, [] {
    // A bare soname: dlopen searches only the configured library paths.
    void* h = ::dlopen(kLabJackLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    // An empty or relative entry in LD_LIBRARY_PATH would let a library in
    // the working folder in: only one found by an absolute path is used.
    struct link_map* map = nullptr;
    if (::dlinfo(h, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || map->l_name[0] != '/') {
      ::dlclose(h);
      return;
    }
    auto list = reinterpret_cast<TListAll>(::dlsym(h, "ListAll"));
    auto sample = reinterpret_cast<TAISample>(::dlsym(h, "AISample"));
    // One call without the other is of no use; the handle is released and the binding stays empty.
    if (!list || !sample) {
      ::dlclose(h);
      return;
    }
    binding = {h, list, sample};
  });
  return binding;
}

}  // namespace

bool LabJackLibraryLoaded() { return Binding().Handle != nullptr; }

bool LabJackListAll(int32_t& count, std::vector<int32_t>& serialNumbers, std::vector<int32_t>& localIDs) {
  serialNumbers.clear();
  localIDs.clear();
  const TBinding& b = Binding();
  if (!b.Handle) return false;
  std::vector<long> products(kLabJackMaxBoxes), serials(kLabJackMaxBoxes), ids(kLabJackMaxBoxes),
      power(kLabJackMaxBoxes);
  // One row of 20 longs per possible box, zeroed by make_unique. The driver's signature requires
  // it, but the contents are not used.
  auto cal = std::make_unique<long[][20]>(kLabJackMaxBoxes);
  long found = 0, fcdd = 0, hvc = 0;
  if (b.ListAll(products.data(), serials.data(), ids.data(), power.data(), cal.get(), &found, &fcdd, &hvc) != 0)
    return false;
  if (found <= 0) return false;
  // The arrays hold 127 entries, so a reported 200 is cut to 127 before the loop reads them.
  found = std::min<long>(found, kLabJackMaxBoxes);
  count = int32_t(found);
  for (long i = 0; i < found; ++i) {
    serialNumbers.push_back(int32_t(serials[size_t(i)]));
    localIDs.push_back(int32_t(ids[size_t(i)]));
  }
  return true;
}

int32_t LabJackReadAnalog(int32_t idNum, int32_t channel0, int32_t channel1, int32_t channel2, int32_t channel3,
                          bool ledOn, bool demo, float (&voltages)[4]) {
  std::fill(std::begin(voltages), std::end(voltages), 0.0f);
  const TBinding& b = Binding();
  if (!b.Handle) return -1;
  // Copies, because the driver takes pointers to them; anything it writes back is not passed on to
  // the caller.
  long id = idNum, stateIO = 0, overVoltage = 0;
  long channels[4] = {channel0, channel1, channel2, channel3};
  long gains[4] = {0, 0, 0, 0};
  float v[4] = {0, 0, 0, 0};
  const long r = b.AISample(&id, demo ? 1 : 0, &stateIO, 0, ledOn ? 1 : 0, 4, channels, gains, 0, &overVoltage, v);
  // The driver fills v rather than the caller's array, so a failed call leaves the zeros set at
  // the top.
  if (r == 0) std::copy(std::begin(v), std::end(v), voltages);
  return int32_t(r);
}
