// Decoded NMEA 0183 sentences as plain records.
//
// These records cross the library boundary: members in this order, natural
// C alignment, each record ending with one validity byte per value (1 =
// present and valid, 0 = absent or invalid). Angles are degrees, north and
// east positive; integers are 32-bit unsigned unless said otherwise.
#pragma once

#include <cstdint>

namespace kvlib {

struct SNMEAGGA {
  double Latitude, Longitude;
  double HDOP;
  double Altitude;         // metres above mean sea level
  double GeoidSeparation;  // metres
  double DiffAge;          // seconds since the last differential update
  uint32_t Hour, Minute, Second, Millisecond;
  uint32_t Quality;     // fix quality: 0 none, 1 GPS, 2 differential, ...
  uint32_t Satellites;  // satellites used
  uint32_t Station;     // differential station number
  uint8_t LatitudeValid, LongitudeValid, HDOPValid, AltitudeValid, GeoidSeparationValid,
      DiffAgeValid, TimeValid, QualityValid, SatellitesValid, StationValid;
};
static_assert(sizeof(SNMEAGGA) == 88);

struct SNMEAGLL {
  double Latitude, Longitude;
  uint32_t Hour, Minute, Second, Millisecond;
  char Status;  // 'A' valid, 'V' void
  char Mode;    // 'A' autonomous, 'D' differential, 'N' not valid, ...
  uint8_t LatitudeValid, LongitudeValid, TimeValid, StatusValid, ModeValid;
};
static_assert(sizeof(SNMEAGLL) == 40);

struct SNMEAGSA {
  uint32_t Satellites[12];
  int32_t Count;  // how many of Satellites are valid
  uint32_t FixType;  // 1 none, 2 2D, 3 3D
  double PDOP, HDOP, VDOP;
  char Mode;  // 'M' manual, 'A' automatic
  uint8_t ModeValid, FixTypeValid, PDOPValid, HDOPValid, VDOPValid, CountValid;
  uint8_t SatellitesValid[12];
};
static_assert(sizeof(SNMEAGSA) == 104);

struct SNMEAGSV {
  uint32_t Messages, MessageNumber, InView;
  uint32_t Satellite[4];
  uint32_t Elevation[4];  // degrees
  uint32_t Azimuth[4];    // degrees true
  uint32_t SNR[4];        // dB
  uint8_t MessagesValid, MessageNumberValid, InViewValid;
  uint8_t SatelliteValid[4], ElevationValid[4], AzimuthValid[4], SNRValid[4];
};
static_assert(sizeof(SNMEAGSV) == 96);

struct SNMEARMC {
  double Latitude, Longitude;
  double Speed;      // over ground, knots
  double Course;     // over ground, degrees true
  double Variation;  // magnetic, degrees, east positive
  uint32_t Hour, Minute, Second, Millisecond;
  uint32_t Year;  // two digits as sent
  uint32_t Month, Day;
  char Status, Mode;
  uint8_t LatitudeValid, LongitudeValid, SpeedValid, CourseValid, VariationValid, TimeValid,
      DateValid, StatusValid, ModeValid;
};
static_assert(sizeof(SNMEARMC) == 80);

struct SNMEAVTG {
  double SpeedKnots, SpeedKmh;
  double CourseTrue, CourseMagnetic;  // degrees
  char Mode;
  uint8_t SpeedKnotsValid, SpeedKmhValid, CourseTrueValid, CourseMagneticValid, ModeValid;
};
static_assert(sizeof(SNMEAVTG) == 40);

}  // namespace kvlib
