/*
 * Holds the text of one received sentence and turns it into typed records. The parser appends
 * decoded characters to one shared buffer and notes where each field ends; Field cuts a view out
 * of it, and the decoders hand fixed positions to the field readers, which write a value and its
 * validity byte. Nothing is cached, so a decoder may run more than once. Clear has to come before
 * the next sentence, or its fields would be added to the old ones.
 */
#include "kvlib/nmea/nmea_sentence.h"

namespace kvlib {

CNMEASentence::CNMEASentence() {
  // Room for ordinary sentences, so that reading one seldom has to allocate.
  FText.reserve(256);
  FFieldEnds.reserve(32);
}

CNMEASentence::~CNMEASentence() = default;

std::string_view CNMEASentence::Field(int i) const noexcept {
  // Decoders ask for positions that a short sentence does not have, and get an empty field for
  // them.
  if (i < 0 || i >= Count()) return {};
  // A field starts where the one before it ends. For A,3,04,05,,09 the text is A3040509 with ends
  // 1, 2, 4, 6, 6, 8: field 4 is empty and field 5 is "09".
  uint32_t begin = i == 0 ? 0 : FFieldEnds[i - 1];
  return std::string_view(FText).substr(begin, FFieldEnds[i] - begin);
}

void CNMEASentence::Clear(double time) noexcept {
  FReceivedChecksum = 0;
  FTime = time;
  FFlags = 0;
  FText.clear();
  FFieldEnds.clear();
  // Only strings that hold text are reset; most sentences leave some of these four empty.
  if (!FFormatter.IsEmpty()) FFormatter.SetText(nullptr, 0);
  if (!FManufacturer.IsEmpty()) FManufacturer.SetText(nullptr, 0);
  if (!FTalker.IsEmpty()) FTalker.SetText(nullptr, 0);
  if (!FQueryAddress.IsEmpty()) FQueryAddress.SetText(nullptr, 0);
}

double CNMEASentence::GetTime() { return FTime; }
uint32_t CNMEASentence::GetFlags() { return FFlags; }
CStr* CNMEASentence::GetFormatter() { return &FFormatter; }
CStr* CNMEASentence::GetTalker() { return &FTalker; }
CStr* CNMEASentence::GetQueryAddress() { return &FQueryAddress; }

void CNMEASentence::DecodeGGA(SNMEAGGA& out) {
  const NMEAFieldList& f = *this;
  NMEAFieldTime(f, 0, out.Hour, out.Minute, out.Second, out.Millisecond, out.TimeValid);
  NMEAFieldLatitude(f, 1, out.Latitude, out.LatitudeValid);
  // Starts at 3 because the latitude uses two fields, the value at 1 and its hemisphere at 2.
  NMEAFieldLongitude(f, 3, out.Longitude, out.LongitudeValid);
  NMEAFieldInt(f, 5, out.Quality, out.QualityValid);
  NMEAFieldInt(f, 6, out.Satellites, out.SatellitesValid);
  NMEAFieldDouble(f, 7, out.HDOP, out.HDOPValid);
  NMEAFieldDouble(f, 8, out.Altitude, out.AltitudeValid);
  // Fields 9 and 11 are the unit letters of the two heights and are not read.
  NMEAFieldDouble(f, 10, out.GeoidSeparation, out.GeoidSeparationValid);
  NMEAFieldDouble(f, 12, out.DiffAge, out.DiffAgeValid);
  NMEAFieldInt(f, 13, out.Station, out.StationValid);
}

void CNMEASentence::DecodeGLL(SNMEAGLL& out) {
  const NMEAFieldList& f = *this;
  NMEAFieldLatitude(f, 0, out.Latitude, out.LatitudeValid);
  NMEAFieldLongitude(f, 2, out.Longitude, out.LongitudeValid);
  NMEAFieldTime(f, 4, out.Hour, out.Minute, out.Second, out.Millisecond, out.TimeValid);
  NMEAFieldChar(f, 5, out.Status, out.StatusValid);
  NMEAFieldChar(f, 6, out.Mode, out.ModeValid);
}

void CNMEASentence::DecodeGSA(SNMEAGSA& out) {
  const NMEAFieldList& f = *this;
  // Count is added up in the caller's record, so it must start at 0. CountValid is 1 even when no
  // satellite is given, because a count of 0 is then the right answer.
  out.Count = 0;
  out.CountValid = 1;
  NMEAFieldChar(f, 0, out.Mode, out.ModeValid);
  NMEAFieldInt(f, 1, out.FixType, out.FixTypeValid);
  for (int k = 0; k < 12; ++k) {
    // Slot k comes from field 2 + k, and an empty slot is not closed up: field 9 lands in index 7.
    NMEAFieldInt(f, 2 + k, out.Satellites[k], out.SatellitesValid[k]);
    if (out.SatellitesValid[k]) ++out.Count;
  }
  NMEAFieldDouble(f, 14, out.PDOP, out.PDOPValid);
  NMEAFieldDouble(f, 15, out.HDOP, out.HDOPValid);
  NMEAFieldDouble(f, 16, out.VDOP, out.VDOPValid);
}

void CNMEASentence::DecodeGSV(SNMEAGSV& out) {
  const NMEAFieldList& f = *this;
  NMEAFieldInt(f, 0, out.Messages, out.MessagesValid);
  NMEAFieldInt(f, 1, out.MessageNumber, out.MessageNumberValid);
  NMEAFieldInt(f, 2, out.InView, out.InViewValid);
  // Four fields per satellite after three header fields, so k = 1 reads fields 7 to 10. Groups
  // that a shorter message lacks read as empty.
  for (int k = 0; k < 4; ++k) {
    NMEAFieldInt(f, 3 + 4 * k, out.Satellite[k], out.SatelliteValid[k]);
    NMEAFieldInt(f, 4 + 4 * k, out.Elevation[k], out.ElevationValid[k]);
    NMEAFieldInt(f, 5 + 4 * k, out.Azimuth[k], out.AzimuthValid[k]);
    NMEAFieldInt(f, 6 + 4 * k, out.SNR[k], out.SNRValid[k]);
  }
}

void CNMEASentence::DecodeRMC(SNMEARMC& out) {
  const NMEAFieldList& f = *this;
  NMEAFieldTime(f, 0, out.Hour, out.Minute, out.Second, out.Millisecond, out.TimeValid);
  NMEAFieldChar(f, 1, out.Status, out.StatusValid);
  NMEAFieldLatitude(f, 2, out.Latitude, out.LatitudeValid);
  NMEAFieldLongitude(f, 4, out.Longitude, out.LongitudeValid);
  NMEAFieldDouble(f, 6, out.Speed, out.SpeedValid);
  NMEAFieldDouble(f, 7, out.Course, out.CourseValid);
  NMEAFieldDate(f, 8, out.Year, out.Month, out.Day, out.DateValid);
  // Takes the direction letter from field 10 as well, which is why the mode follows at 11.
  NMEAFieldSignedEW(f, 9, out.Variation, out.VariationValid);
  NMEAFieldChar(f, 11, out.Mode, out.ModeValid);
}

void CNMEASentence::DecodeVTG(SNMEAVTG& out) {
  const NMEAFieldList& f = *this;
  // The values are at even positions; the letters T, M, N and K between them are not checked.
  NMEAFieldDouble(f, 0, out.CourseTrue, out.CourseTrueValid);
  NMEAFieldDouble(f, 2, out.CourseMagnetic, out.CourseMagneticValid);
  NMEAFieldDouble(f, 4, out.SpeedKnots, out.SpeedKnotsValid);
  NMEAFieldDouble(f, 6, out.SpeedKmh, out.SpeedKmhValid);
  NMEAFieldChar(f, 8, out.Mode, out.ModeValid);
}

}  // namespace kvlib
