// The analogue box's driver library, opened at run time.
//
// The library is looked up by its soname in the system's library paths
// (and LD_LIBRARY_PATH), never by a path relative to the working folder.
// Its two calls are declared with the Linux library's own widths: its
// "long" parameters are 64-bit here, so the arrays it fills are arrays of
// long. Without the library there are no boxes; nothing fails.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr const char* kLabJackLibraryName = "libljacklm.so";
// The most boxes the driver's list call reports.
inline constexpr int kLabJackMaxBoxes = 127;

// Loads the library once per process (on first use); true when it and
// both calls were found.
bool LabJackLibraryLoaded();

// The attached boxes: true with Count, SerialNumbers and LocalIDs filled
// when the driver's list call succeeds and finds at least one box (at most
// 127); false otherwise (Count is left as it was). Both arrays are emptied
// first.
bool LabJackListAll(int32_t& count, std::vector<int32_t>& serialNumbers, std::vector<int32_t>& localIDs);

// Samples four analogue channels of the box IDNum (a local id or a serial
// number) at gain 0 with calibration; answers the driver's error code (0
// on success; -1 when there is no library). Voltages are zero on failure.
int32_t LabJackReadAnalog(int32_t idNum, int32_t channel0, int32_t channel1, int32_t channel2, int32_t channel3,
                          bool ledOn, bool demo, float (&voltages)[4]);
