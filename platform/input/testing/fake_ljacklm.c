/* A stand-in for the analogue box's driver with the Linux library's
   signatures (every integer a C long). Tests set what it reports through
   the FakeLabJack* calls, found with dlsym. */
#include <string.h>

static long gCount = 0;
static long gSerials[200];
static long gLocalIDs[200];
static long gListResult = 0;
static long gSampleResult = 0;
static float gVoltages[8];
static long gLastChannels[4];
static long gLastId = 0;

void FakeLabJackSetBoxes(long count, const long* serials, const long* localIDs) {
  gCount = count;
  for (long i = 0; i < count && i < 200; ++i) {
    gSerials[i] = serials[i];
    gLocalIDs[i] = localIDs[i];
  }
}
void FakeLabJackSetResults(long list, long sample) {
  gListResult = list;
  gSampleResult = sample;
}
void FakeLabJackSetVoltage(long channel, float volts) {
  if (channel >= 0 && channel < 8) gVoltages[channel] = volts;
}
long FakeLabJackLastId(void) { return gLastId; }
long FakeLabJackLastChannel(long i) { return i >= 0 && i < 4 ? gLastChannels[i] : -1; }

long ListAll(long* productIDs, long* serialNumbers, long* localIDs, long* powerList, long (*calMatrix)[20],
             long* numberFound, long* fcddMaxSize, long* hvcMaxSize) {
  (void)powerList;
  (void)calMatrix;
  (void)fcddMaxSize;
  (void)hvcMaxSize;
  /* The caller's arrays hold 127 entries; a larger count is reported as
     the driver might, without writing past them. */
  for (long i = 0; i < gCount && i < 127; ++i) {
    productIDs[i] = 1;
    serialNumbers[i] = gSerials[i];
    localIDs[i] = gLocalIDs[i];
  }
  *numberFound = gCount;
  return gListResult;
}

long AISample(long* idNum, long demo, long* stateIO, long updateIO, long ledOn, long numChannels, long* channels,
              long* gains, long disableCal, long* overVoltage, float* voltages) {
  (void)demo;
  (void)stateIO;
  (void)updateIO;
  (void)ledOn;
  (void)gains;
  (void)disableCal;
  gLastId = *idNum;
  *overVoltage = 0;
  for (long i = 0; i < numChannels && i < 4; ++i) {
    gLastChannels[i] = channels[i];
    voltages[i] = (channels[i] >= 0 && channels[i] < 8) ? gVoltages[channels[i]] : 0.0f;
  }
  return gSampleResult;
}
