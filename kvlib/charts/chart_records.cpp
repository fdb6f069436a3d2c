/*
 * Reads and writes the records that describe a chart: its outline, its tag of texts, calibration
 * and geodetic reference, and its update data. In the block layout each record is scrambled and
 * followed by a checksum; readers open it into memory and parse it there, and writers build it in
 * memory before it goes to the file. Three further readers take older layouts, one parsed straight
 * from the stream and two from a scrambled region that ends with its key. The fields carry no
 * labels, so readers and writers must keep exactly the same order. Bad content sets a status and
 * stops the record, doubtful content adds a warning and goes on, and a stream that ends too soon
 * raises.
 */
#include "kvlib/charts/chart_records.h"

#include <cmath>
#include <vector>

#include "kvlib/core/dates.h"
#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_calibration.h"
#include "kvlib/geodesy/geodetic_projections.h"
#include "kvlib/geodesy/geodetic_registry.h"

namespace kvlib {

namespace {

// A full turn in radians. The two scrambled older layouts have no flag for a usable angle, so a
// stored angle of this size or more means there is none.
constexpr double kTwoPi = 6.283185307179586;

int64_t Remaining(CStream& s) { return s.GetSize() - s.GetPosition(); }

// A count of records of at least minBytes each that the stream cannot hold
// is a read beyond the end, raised before anything is allocated.
void CheckCount(CStream& s, int64_t count, int64_t minBytes, const char* what) {
  // Dividing the remaining bytes avoids the overflow that count * minBytes could cause. With 100
  // bytes left and 8 per record, 12 records pass and 13 raise.
  if (count < 0 || count > Remaining(s) / minBytes)
    throw EStreamError(std::string(what) + ": Read beyond end of stream.");
}

// Takes four bytes whatever they hold, so an invalid date costs a warning and a result of 0 but
// leaves the stream at the next field.
double ReadDate(CStream& s, CQNC2Errors& status, int32_t warning) {
  int year = StreamReadWord(s);
  int month = StreamReadByte(s);
  int day = StreamReadByte(s);
  TDateTime out = 0;
  if (!TryEncodeDate(year, month, day, out)) {
    out = 0;
    status.AddWarning(warning);
  }
  return out;
}

// Nine bytes, with the same rule as ReadDate: the fields are all consumed before they are judged,
// and an invalid moment becomes 0 plus the caller's warning.
double ReadDateTime(CStream& s, CQNC2Errors& status, int32_t warning) {
  int year = StreamReadWord(s);
  int month = StreamReadByte(s);
  int day = StreamReadByte(s);
  int hour = StreamReadByte(s);
  int minute = StreamReadByte(s);
  int second = StreamReadByte(s);
  int ms = StreamReadWord(s);
  TDateTime out = 0;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, ms, out)) {
    out = 0;
    status.AddWarning(warning);
  }
  return out;
}

CStr ReadScrStr(CStream& s, uint8_t key) { return ScrambleStr(key, StreamReadStr(s)); }

// Eight scrambled digits YYYYMMDD; anything else raises.
double ReadScrDate(CStream& s, uint8_t key) {
  char raw[8];
  // The digits have no length in front of them, so exactly eight bytes must be there.
  if (s.Read(raw, 8) != 8) throw EStreamError("ReadScrDate: Read beyond end of stream.");
  CStr text = ScrambleStr(key, CStr(8, raw));
  int v[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  int pos = 0;
  // Cuts the digits into year, month and day by width: 20240315 gives 2024, 3 and 15.
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < widths[f]; ++i, ++pos) {
      char c = text[pos];
      if (c < '0' || c > '9') throw EDateTimeError("ReadScrDate: Invalid date.");
      v[f] = v[f] * 10 + (c - '0');
    }
  return EncodeDate(v[0], v[1], v[2]);
}

// Appends to the outline without clearing it, so callers clear first. A repeated point is kept and
// gives one warning however many repeats follow.
void ReadOutline(CStream& s, CQNC2Bounds& bounds, CQNC2Errors& status, int64_t count) {
  // Eight bytes per point: two 32-bit coordinates.
  CheckCount(s, count, 8, "QNC2ReadBounds");
  bool warned = false;
  for (int64_t i = 0; i < count; ++i) {
    int32_t x = StreamReadLong(s), y = StreamReadLong(s);
    // Stored corners are whole pixel edges, while in memory pixel centres are whole numbers, so a
    // stored 10 becomes 9.5. QNC2WriteBoundsBlock adds the half back.
    SCoord2DDbl p{x - 0.5, y - 0.5};
    // Each point is compared with the one before it; i > 0 keeps the index valid.
    if (i > 0 && !warned && SCoord2DDbl::IsEqual(p, bounds.GetPoint(bounds.GetCount() - 1))) {
      status.AddWarning(9);
      warned = true;
    }
    bounds.AddPoint(p);
  }
}

void CheckNotEmpty(const CStr& text, CQNC2Errors& status, int32_t warning) {
  if (text.IsEmpty()) status.AddWarning(warning);
}

// Call it once both numbers are in the tag. Values out of range only give a warning and stay in
// the tag.
void CheckNumbers(CQNC2Tag& tag, CQNC2Errors& status) {
  if (tag.GetNumber2() > 0xFFFFF) status.AddWarning(1);
  if (tag.GetNumber1() < 0 || tag.GetNumber1() > 47) status.AddWarning(2);
}

// Kind1 is stored as 0, 1 or 3.
bool ReadKind1(CStream& s, CQNC2Tag& tag, CQNC2Errors& status) {
  uint8_t b = StreamReadByte(s);
  if (b == 0 || b == 1) {
    tag.SetKind1(b);
  } else if (b == 3) {
    tag.SetKind1(2);
  } else {
    // The tag keeps its former kind when the byte is unknown.
    status.SetStatus(31);
    return false;
  }
  return true;
}

// Returns null exactly when it has set status 29, so a caller may test either one.
const SGeodeticDatum* DatumByCode(const CStr& code, CQNC2Errors& status) {
  const SGeodeticDatum* datum = nullptr;
  if (!GeodeticDatumCreate(code.Text(), datum) || !datum) {
    status.SetStatus(29);
    return nullptr;
  }
  return datum;
}

// Reads seven datum parameters, then the ellipsoid's axis and inverse flattening, in the order
// QNC2WriteDatum writes them.
const SGeodeticDatum* ReadSevenParameterDatum(CStream& s, CQNC2Errors& status) {
  double v[9];
  for (double& d : v) d = StreamReadDouble(s);
  for (double d : v)
    if (!std::isfinite(d)) {
      status.SetStatus(30);
      return nullptr;
    }
  // The axis must be above zero, while an inverse flattening of 0 is accepted.
  if (!(v[7] > 0) || v[8] < 0) {
    status.SetStatus(30);
    return nullptr;
  }
  const SGeodeticEllipsoid* ellipsoid = GeodeticEllipsoidCreate(v[7], v[8]);
  return GeodeticDatumCreate(ellipsoid, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

// Datum record of version 2.0.0.0.
const SGeodeticDatum* ReadDatum(CStream& s, CQNC2Errors& status) {
  switch (StreamReadByte(s)) {
    case 0:
      return DatumByCode(StreamReadStr(s), status);
    case 1: {
      // Values in braces are evaluated from left to right, so latitude is read before longitude.
      // As ordinary function arguments the order of the two reads would not be guaranteed.
      SGeoCoord2D position{StreamReadDouble(s), StreamReadDouble(s)};
      SGeoCoord2D offset{StreamReadDouble(s), StreamReadDouble(s)};
      return GeodeticDatumCreate(position, offset);
    }
    case 2:
      return ReadSevenParameterDatum(s, status);
    default:
      status.SetStatus(30);
      return nullptr;
  }
}

SCoord2DDbl ReadPoint(CStream& s) {
  double x = StreamReadDouble(s);
  double y = StreamReadDouble(s);
  return SCoord2DDbl{x, y};
}

SCoord2DDbl ReadFloatPoint(CStream& s) {
  double x = StreamReadFloat(s);
  double y = StreamReadFloat(s);
  return SCoord2DDbl{x, y};
}

// The tag takes three pairs whatever the count; with n = 2 the readers leave the third at zero.
void SetCalibration(CQNC2Tag& tag, int32_t n, const SCoord2DDbl* px, const SCoord2DDbl* pr) {
  tag.SetCalibration(n, px[0], px[1], px[2], pr[0], pr[1], pr[2]);
}

void ReadLinks(CStream& s, CQNC2Tag& tag, CQNC2Errors& status, bool scrambled, bool onlyFiles) {
  int32_t count = StreamReadLong(s);
  // Nine bytes is the least a link is taken to need: its kind byte and two strings.
  CheckCount(s, count, 9, "QNC2ReadLinks");
  for (int32_t i = 0; i < count; ++i) {
    uint8_t kind = StreamReadByte(s);
    // Kind 0 is accepted everywhere, kind 1 unless onlyFiles is set. Links added before a bad one
    // stay in the tag, so callers must look at the status.
    if (kind > 1 || (onlyFiles && kind != 0)) {
      status.SetStatus(32);
      return;
    }
    CStr name = scrambled ? ReadScrStr(s, QNC2StrKeyA) : StreamReadStr(s);
    CStr target = scrambled ? ReadScrStr(s, QNC2StrKeyC) : StreamReadStr(s);
    tag.AddLink(kind, name, target);
  }
}

// Unscrambles an older region (everything from the stream's position to the
// two key bytes at the end) into memory.
bool LoadOlderRegion(CStream& file, CMemoryStream& memory, CQNC2Errors& status) {
  int64_t start = file.GetPosition();
  int64_t size = file.GetSize();
  // The two key bytes at the end do not belong to the data.
  int64_t length = size - start - 2;
  if (length < 0 || length > INT32_MAX) {
    status.SetStatus(3);
    return false;
  }
  // The key lies behind the data it unlocks, so it is fetched first and the stream is then moved
  // back to the start.
  file.Seek(size - 2, soFromBeginning);
  uint16_t w = StreamReadWord(file);
  // Folds the word into one byte: 0x1234 gives 0x34 ^ 0x12 = 0x26.
  auto key = static_cast<uint8_t>((w & 0xFF) ^ (w >> 8));
  file.Seek(start, soFromBeginning);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (length > 0 && file.Read(bytes.data(), static_cast<int>(length)) != length)
    throw EStreamError("QNC2ReadMetadata: Read beyond end of stream.");
  QNC2ScrambleBytes(bytes.data(), bytes.size(), key);
  if (length > 0) memory.Write(bytes.data(), static_cast<int>(length));
  memory.Seek(0, soFromBeginning);
  return true;
}

// Items 1 to 3 of both older scrambled regions.
void ReadOlderIdentity(CStream& m, CQNC2Tag& tag, CQNC2Errors& status) {
  tag.SetChartGUID(StreamReadGUID(m));
  tag.SetNumber2(StreamReadDWORD(m));
  tag.SetNumber1(StreamReadLong(m));
  CheckNumbers(tag, status);
}

// Item 26 of 2.0.0.0: projection kind and its parameters.
void ReadReference(CStream& s, CQNC2Tag& tag, CQNC2Errors& status) {
  SGeodeticRef ref{};
  uint8_t kind = StreamReadByte(s);
  if (kind == 0) {
    const SGeodeticDatum* datum = ReadDatum(s, status);
    // ReadDatum may have returned null here, so the status is checked before the datum is used.
    if (status.GetStatus() != 0) return;
    GeodeticRefInitMercator(ref, 0, datum);
  } else if (kind == 1) {
    // RD has fixed parameters, so nothing more follows in the stream.
    GeodeticRefInitRD(ref);
  } else if (kind == 2) {
    // Scale factor and central meridian come before the datum; the latitude of origin is not
    // stored and is passed as 0.
    double k0 = StreamReadDouble(s);
    double cm = StreamReadDouble(s);
    const SGeodeticDatum* datum = ReadDatum(s, status);
    if (status.GetStatus() != 0) return;
    GeodeticRefInitTransverseMercator(ref, k0, 0, cm, datum);
  } else {
    status.SetStatus(23);
    return;
  }
  // After an error the tag keeps the reference it had.
  if (status.GetStatus() == 0) tag.SetReference(ref);
}

}  // namespace

// XORs byte i with key + i, cut to eight bits: key 250 gives 4 at index 10. The same call
// scrambles and unscrambles, but the index starts at 0 each time, so a block must be handled whole
// and not in pieces.
void QNC2ScrambleBytes(uint8_t* bytes, size_t count, uint8_t key) noexcept {
  for (size_t i = 0; i < count; ++i) bytes[i] ^= static_cast<uint8_t>(key + i);
}

// Leaves the unscrambled block in memory, rewound for reading. False means there is no block or it
// cannot be used; the status tells the two apart.
bool QNC2OpenBlock(CStream& file, int64_t size, int64_t offset, CMemoryStream& memory, CQNC2Errors& status) {
  // Both fields at -1 mean the record is absent, which is no error, so the status is left alone.
  if (offset == -1 && size == -1) return false;
  // Takes the size as an unsigned 32-bit value, so a size of -1 beside a real offset becomes
  // 4294967295 and must pass the range check like any other.
  size &= 0xFFFFFFFF;
  int64_t fileSize = file.GetSize();
  // The size includes the four checksum bytes. Subtracting the offset avoids overflow in a sum: in
  // a file of 100 bytes, offset 90 allows a size of up to 10, which is 6 bytes of data.
  if (offset < 0 || size < 4 || offset > fileSize || size > fileSize - offset) {
    status.SetStatus(3);
    return false;
  }
  file.Seek(offset, soFromBeginning);
  std::vector<uint8_t> bytes(static_cast<size_t>(size - 4));
  if (!bytes.empty() && file.Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
    throw EStreamError("QNC2OpenBlock: Read beyond end of stream.");
  uint32_t stored = StreamReadDWORD(file);
  // The checksum covers the scrambled bytes, so it has to be compared before they are unscrambled.
  if (stored != XorChecksum32(bytes.data(), static_cast<int>(bytes.size()))) {
    status.SetStatus(13);
    return false;
  }
  QNC2ScrambleBytes(bytes.data(), bytes.size(), QNC2BlockKey);
  // Drops whatever the caller's stream held, so no old bytes remain behind a shorter block.
  memory.SetSize(0);
  if (!bytes.empty()) memory.Write(bytes.data(), static_cast<int>(bytes.size()));
  memory.Seek(0, soFromBeginning);
  return true;
}

void QNC2ReadBoundsBlock(CStream& file, const SQNC2Header& header, CQNC2Bounds& bounds, CQNC2Errors& status) {
  bounds.Clear();
  CMemoryStream m;
  if (!QNC2OpenBlock(file, header.BoundsSize, header.BoundsOffset, m, status)) return;
  int32_t count = StreamReadLong(m);
  // Fewer than three points enclose nothing, but 0 is valid and means that the chart has no
  // outline.
  if (count < 0 || count == 1 || count == 2) {
    status.SetStatus(14);
    return;
  }
  ReadOutline(m, bounds, status, count);
}

// Unlike the tag and bounds readers, this one does not clear its target first: with an absent
// block the update tag keeps its values.
void QNC2ReadUpdateTagBlock(CStream& file, const SQNC2Header& header, CQNC2UpdateTag& u, CQNC2Errors& status) {
  CMemoryStream m;
  if (!QNC2OpenBlock(file, header.UpdateTagSize, header.UpdateTagOffset, m, status)) return;
  u.SetUpdateText(StreamReadStr(m));
  u.SetUpdateTime1(ReadDateTime(m, status, 12));
  u.SetUpdateTime2(ReadDateTime(m, status, 13));
  u.SetUpdateDate(ReadDateTime(m, status, 14));
}

void QNC2ReadTagBlock(CStream& file, const SQNC2Header& header, CQNC2Tag& tag, CQNC2Errors& status) {
  tag.Clear();
  CMemoryStream m;
  if (!QNC2OpenBlock(file, header.TagSize, header.TagOffset, m, status)) return;
  tag.SetChartGUID(StreamReadGUID(m));
  tag.SetNumber2(StreamReadDWORD(m));
  tag.SetNumber1(StreamReadLong(m));
  CheckNumbers(tag, status);
  // Items 4 to 9: text number and the warning for an empty one.
  const int32_t named[6][2] = {{10, 8}, {9, 7}, {7, 5}, {8, 6}, {1, 3}, {2, 4}};
  // The pairs stand in stream order, not in order of text number.
  for (const auto& t : named) {
    tag.SetText(t[0], StreamReadStr(m));
    CheckNotEmpty(tag.Text(t[0]), status, t[1]);
  }
  tag.SetWord1(StreamReadWord(m));
  tag.SetText11(StreamReadStr(m));
  tag.SetDate1(ReadDate(m, status, 10));
  // Again in stream order; text 4 is missing from the list because it comes after the angle.
  for (int n : {3, 5, 6, 13, 15, 14, 12, 16, 17}) tag.SetText(n, StreamReadStr(m));
  if (StreamReadBool(m)) {
    double angle = StreamReadDouble(m);
    // The date lies between the two numbers in the stream, although SetAngle takes it last.
    double date = ReadDate(m, status, 11);
    double value2 = StreamReadDouble(m);
    tag.SetAngle(true, angle, value2, date);
  } else {
    tag.SetAngle(false, 0, 0, 0);
  }
  tag.SetText4(StreamReadStr(m));
  ReadLinks(m, tag, status, false, false);
  // After a bad link the stream stands in the middle of a record, so nothing behind it can be
  // read.
  if (status.GetStatus() != 0) return;
  uint8_t n = StreamReadByte(m);
  if (n != 2 && n != 3) {
    status.SetStatus(17);
    return;
  }
  SCoord2DDbl px[3]{}, pr[3]{};
  // All pixel points come first, then all projected ones; they are not stored in pairs.
  for (int i = 0; i < n; ++i) px[i] = ReadPoint(m);
  for (int i = 0; i < n; ++i) pr[i] = ReadPoint(m);
  SetCalibration(tag, n, px, pr);
  ReadReference(m, tag, status);
  if (status.GetStatus() != 0) return;
  tag.SetFlag1(StreamReadBool(m));
  // This is the last field, so the result needs no test: a bad byte has already set the status.
  ReadKind1(m, tag, status);
}

// The oldest layout, read directly from the stream without unscrambling or checksum. It has no
// update data, so that argument is unused.
void QNC2ReadMetadata1000(CStream& s, CQNC2Tag& tag, CQNC2UpdateTag&, CQNC2Bounds& bounds, CQNC2Errors& status) {
  tag.Clear();
  bounds.Clear();
  ReadOutline(s, bounds, status, StreamReadDWORD(s));
  for (int n : {1, 7, 16, 17, 12, 11}) tag.SetText(n, StreamReadStr(s));
  int32_t n = StreamReadLong(s);
  if (n != 2 && n != 3) {
    status.SetStatus(17);
    return;
  }
  SCoord2DDbl px[3]{}, pr[3]{};
  for (int i = 0; i < n; ++i) px[i] = ReadFloatPoint(s);
  SGeodeticRef ref{};
  int32_t kind = StreamReadLong(s);
  if (kind == 1) {
    // The positions come before the name of their datum, so they are held until the reference
    // exists and can project them.
    std::vector<SGeoCoord2D> geo(static_cast<size_t>(n));
    for (auto& g : geo) {
      g.Lat = StreamReadExtended(s);
      g.Long = StreamReadExtended(s);
    }
    CStr name = StreamReadStr(s);
    const SGeodeticDatum* datum = nullptr;
    // This layout stores an old datum name, not the code that the later ones look up.
    if (!GeodeticDatumCreateFromOldName(name.Text(), datum) || !datum) {
      status.SetStatus(29);
      return;
    }
    GeodeticRefInitMercator(ref, 0, datum);
    for (int i = 0; i < n; ++i) GeoToMercator(pr[i], geo[static_cast<size_t>(i)], ref);
  } else if (kind == 3) {
    for (int i = 0; i < n; ++i) pr[i] = ReadPoint(s);
    GeodeticRefInitRD(ref);
  } else {
    status.SetStatus(23);
    return;
  }
  SetCalibration(tag, n, px, pr);
  tag.SetReference(ref);
  // The layout has no such field, so the flag is given a fixed value.
  tag.SetFlag1(true);
}

void QNC2ReadMetadata1001(CStream& file, CQNC2Tag& tag, CQNC2UpdateTag& u, CQNC2Bounds& bounds,
                          CQNC2Errors& status) {
  CMemoryStream m;
  // Loading comes before clearing, so a region refused for its length leaves the tag and the
  // outline as they were.
  if (!LoadOlderRegion(file, m, status)) return;
  tag.Clear();
  bounds.Clear();
  ReadOlderIdentity(m, tag, status);
  const std::pair<int, uint8_t> texts[8] = {{10, QNC2StrKeyA}, {8, QNC2StrKeyB},  {1, QNC2StrKeyC},
                                            {7, QNC2StrKeyD},  {16, QNC2StrKeyB}, {17, QNC2StrKeyA},
                                            {12, QNC2StrKeyC}, {11, QNC2StrKeyD}};
  // Each text has its own key on top of the scrambling of the whole region; a wrong pairing gives
  // garbage without any error.
  for (const auto& [n, key] : texts) tag.SetText(n, ReadScrStr(m, key));
  CheckNotEmpty(tag.Text(1), status, 3);
  CheckNotEmpty(tag.Text(7), status, 5);
  // Stored as 32 bits, of which the low 16 are kept: 65537 becomes 1.
  tag.SetWord1(static_cast<uint16_t>(StreamReadLong(m)));
  tag.SetText4(ReadScrStr(m, QNC2StrKeyB));
  tag.SetDate1(ReadScrDate(m, QNC2StrKeyD));
  double angle = StreamReadFloat(m);
  double value2 = StreamReadFloat(m);
  double angleDate = ReadScrDate(m, QNC2StrKeyA);
  // The angle's size doubles as its valid flag, as no separate one is stored.
  tag.SetAngle(angle < kTwoPi, angle, value2, angleDate);
  uint8_t kind = StreamReadByte(m);
  if (kind > 1) {
    status.SetStatus(23);
    return;
  }
  uint8_t flag = StreamReadByte(m);
  if (flag > 1) {
    status.SetStatus(17);
    return;
  }
  // The flag stands for the number of points: 0 means two, 1 means three.
  int32_t n = flag == 0 ? 2 : 3;
  SCoord2DDbl px[3]{}, pr[3]{};
  for (int i = 0; i < n; ++i) px[i] = ReadFloatPoint(m);
  SGeodeticRef ref{};
  if (kind == 0) {
    // As in the oldest layout, geographic positions wait for the datum that follows them, and are
    // then turned into Mercator coordinates.
    std::vector<SGeoCoord2D> geo(static_cast<size_t>(n));
    for (auto& g : geo) {
      g.Lat = StreamReadExtended(m);
      g.Long = StreamReadExtended(m);
    }
    const SGeodeticDatum* datum = DatumByCode(ReadScrStr(m, QNC2StrKeyB), status);
    if (!datum) return;
    GeodeticRefInitMercator(ref, 0, datum);
    for (int i = 0; i < n; ++i) GeoToMercator(pr[i], geo[static_cast<size_t>(i)], ref);
  } else {
    for (int i = 0; i < n; ++i) pr[i] = ReadPoint(m);
    GeodeticRefInitRD(ref);
  }
  SetCalibration(tag, n, px, pr);
  tag.SetReference(ref);
  ReadOutline(m, bounds, status, StreamReadDWORD(m));
  tag.SetFlag1(StreamReadBool(m));
  if (!ReadKind1(m, tag, status)) return;
  u.SetUpdateDate(ReadScrDate(m, QNC2StrKeyD));
  u.SetUpdateText(ReadScrStr(m, QNC2StrKeyD));
  // In this layout the link strings are scrambled with keys of their own, and only kind 0 is
  // accepted.
  ReadLinks(m, tag, status, true, true);
}

void QNC2ReadMetadata1002(CStream& file, int32_t width, int32_t height, CQNC2Tag& tag, CQNC2UpdateTag& u,
                          CQNC2Bounds& bounds, CQNC2Errors& status) {
  CMemoryStream m;
  if (!LoadOlderRegion(file, m, status)) return;
  tag.Clear();
  bounds.Clear();
  ReadOlderIdentity(m, tag, status);
  const std::pair<int, uint8_t> texts[9] = {{10, QNC2StrKeyA}, {9, QNC2StrKeyA},  {8, QNC2StrKeyB},
                                            {1, QNC2StrKeyC},  {7, QNC2StrKeyD},  {16, QNC2StrKeyB},
                                            {17, QNC2StrKeyA}, {12, QNC2StrKeyC}, {11, QNC2StrKeyD}};
  for (const auto& [n, key] : texts) tag.SetText(n, ReadScrStr(m, key));
  CheckNotEmpty(tag.Text(1), status, 3);
  tag.SetWord1(static_cast<uint16_t>(StreamReadLong(m)));
  tag.SetText4(ReadScrStr(m, QNC2StrKeyB));
  tag.SetDate1(ReadScrDate(m, QNC2StrKeyD));
  double angle = StreamReadDouble(m);
  double value2 = StreamReadDouble(m);
  double angleDate = ReadScrDate(m, QNC2StrKeyA);
  tag.SetAngle(angle < kTwoPi, angle, value2, angleDate);
  // The kind is read here but judged only after the calibration, so a bad flag is reported ahead
  // of a bad kind.
  uint8_t kind = StreamReadByte(m);
  uint8_t flag = StreamReadByte(m);
  if (flag > 1) {
    status.SetStatus(17);
    return;
  }
  int32_t n = flag == 0 ? 2 : 3;
  SCoord2DDbl px[3]{}, pr[3]{};
  for (int i = 0; i < n; ++i) px[i] = ReadPoint(m);
  // Projected points are stored for every kind here, so no conversion from geographic positions is
  // needed.
  for (int i = 0; i < n; ++i) pr[i] = ReadPoint(m);
  SetCalibration(tag, n, px, pr);
  if (kind > 2) {
    status.SetStatus(23);
    return;
  }
  SGeodeticRef ref{};
  double k0 = 0, cm = 0;
  // Only the transverse Mercator kind has these two numbers in the stream; reading them for
  // another kind would shift everything behind them.
  if (kind == 2) {
    k0 = StreamReadDouble(m);
    cm = StreamReadDouble(m);
  }
  if (kind != 1) {
    const SGeodeticDatum* datum = nullptr;
    switch (StreamReadByte(m)) {
      case 0:
        datum = DatumByCode(ReadScrStr(m, QNC2StrKeyB), status);
        break;
      case 1: {
        SGeoCoord2D offset{StreamReadDouble(m), StreamReadDouble(m)};
        // The shift is given at the chart's centre, found through the
        // chart's own calibration on WGS 84.
        const SGeodeticDatum* wgs84 = nullptr;
        GeodeticDatumCreate("WGE", wgs84);
        // A temporary reference of the chart's own projection, but on WGS 84, because the real
        // datum cannot be built until the centre is known.
        SGeodeticRef temp{};
        if (kind == 0)
          GeodeticRefInitMercator(temp, 0, wgs84);
        else
          GeodeticRefInitTransverseMercator(temp, k0, 0, cm, wgs84);
        void* raw = nullptr;
        GeodeticCalibrationCreate(raw);
        auto* cal = static_cast<IGeodeticCalibration*>(raw);
        SGeoCoord2D position{};
        // The calibration object is released by hand, so an exception must pass through here to
        // free it before going on.
        try {
          if (n == 2)
            cal->Calibrate2(px[0], px[1], pr[0], pr[1], width, height, temp);
          else
            cal->Calibrate3(px[0], px[1], px[2], pr[0], pr[1], pr[2], width, height, temp);
          CalibrationStatusToStr("ReadDatum1_0_0_2", cal);
          // Whole-number halves: a width of 1001 gives column 500.
          cal->PixelToGeoPt(position, POINT{width / 2, height / 2});
        } catch (...) {
          cal->Release();
          throw;
        }
        cal->Release();
        datum = GeodeticDatumCreate(position, offset);
        break;
      }
      case 2:
        datum = ReadSevenParameterDatum(m, status);
        break;
      default:
        status.SetStatus(30);
    }
    // Catches an unknown datum byte or a failed lookup, both of which leave the datum null, before
    // it reaches the projection.
    if (status.GetStatus() != 0) return;
    if (kind == 0)
      GeodeticRefInitMercator(ref, 0, datum);
    else
      GeodeticRefInitTransverseMercator(ref, k0, 0, cm, datum);
  } else {
    GeodeticRefInitRD(ref);
  }
  tag.SetReference(ref);
  ReadOutline(m, bounds, status, StreamReadDWORD(m));
  tag.SetFlag1(StreamReadBool(m));
  if (!ReadKind1(m, tag, status)) return;
  u.SetUpdateDate(ReadScrDate(m, QNC2StrKeyD));
  u.SetUpdateText(ReadScrStr(m, QNC2StrKeyD));
  // Link strings here have no key of their own, and both kinds are accepted.
  ReadLinks(m, tag, status, false, false);
}

// ---- writers ----

void QNC2WriteBlock(CStream& file, CMemoryStream& memory) {
  // Works on a copy, so the caller's memory stream stays unscrambled.
  std::vector<uint8_t> bytes(memory.Memory(), memory.Memory() + memory.GetSize());
  QNC2ScrambleBytes(bytes.data(), bytes.size(), QNC2BlockKey);
  if (!bytes.empty() && file.Write(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
    throw EStreamError("QNC2WriteBlock: Cannot write to stream.");
  // Taken after scrambling, as QNC2OpenBlock expects. Even an empty record gets these four bytes,
  // and the block size in the header has to count them.
  StreamWriteDWORD(file, XorChecksum32(bytes.data(), static_cast<int>(bytes.size())));
}

// A serial of 0 stands for no date and is written as four zero bytes without being decoded.
void QNC2WriteDate(CStream& s, double serial) {
  int y = 0, mo = 0, d = 0;
  if (serial != 0) DecodeDate(serial, y, mo, d);
  StreamWriteWord(s, static_cast<uint16_t>(y));
  StreamWriteByte(s, static_cast<uint8_t>(mo));
  StreamWriteByte(s, static_cast<uint8_t>(d));
}

// The date part followed by five bytes of time, nine in all, which is what ReadDateTime consumes.
void QNC2WriteDateTime(CStream& s, double serial) {
  QNC2WriteDate(s, serial);
  int h = 0, mi = 0, sec = 0, ms = 0;
  if (serial != 0) DecodeTime(serial, h, mi, sec, ms);
  StreamWriteByte(s, static_cast<uint8_t>(h));
  StreamWriteByte(s, static_cast<uint8_t>(mi));
  StreamWriteByte(s, static_cast<uint8_t>(sec));
  StreamWriteWord(s, static_cast<uint16_t>(ms));
}

void QNC2WriteDatum(CStream& s, const SGeodeticDatum* datum, CQNC2Errors& status) {
  if (!datum) {
    status.SetStatus(30);
    return;
  }
  // The leading byte 0, 1 or 2 is what ReadDatum switches on. A datum of another kind writes
  // nothing and sets the status.
  switch (datum->Kind) {
    case GEO_KIND_BUILTIN:
      StreamWriteByte(s, 0);
      StreamWriteStr(s, CStr(datum->Code));
      break;
    case GEO_KIND_USER:
      StreamWriteByte(s, 1);
      for (double v : {datum->Position.Lat, datum->Position.Long, datum->Offset.Lat, datum->Offset.Long})
        StreamWriteDouble(s, v);
      break;
    case GEO_KIND_SEVEN_PARAMETERS:
      StreamWriteByte(s, 2);
      for (double v : {datum->DX, datum->DY, datum->DZ, datum->RX, datum->RY, datum->RZ, datum->Scale,
                       datum->Ellipsoid->A, datum->Ellipsoid->InvF})
        StreamWriteDouble(s, v);
      break;
    default:
      status.SetStatus(30);
  }
}

void QNC2WriteLinks(CStream& s, const TLinkList& links, CQNC2Errors& status) {
  // The count goes out before the links are checked, so after a bad link the stream holds an
  // incomplete list and the caller must discard it.
  StreamWriteLong(s, links.Count());
  for (int i = 0; i < links.Count(); ++i) {
    if (links[i].Type != 0 && links[i].Type != 1) {
      status.SetStatus(32);
      return;
    }
    StreamWriteByte(s, static_cast<uint8_t>(links[i].Type));
    StreamWriteStr(s, links[i].Name);
    StreamWriteStr(s, links[i].Target);
  }
}

void QNC2WriteBoundsBlock(CStream& file, const CQNC2Bounds& bounds) {
  CMemoryStream m;
  StreamWriteLong(m, static_cast<int32_t>(bounds.Points().size()));
  for (const SCoord2DDbl& p : bounds.Points()) {
    // Undoes the half-pixel shift of ReadOutline: 9.5 gives 10. Floor also handles points left of
    // the chart, where -1.2 gives -1 but a plain cast would give 0.
    StreamWriteLong(m, static_cast<int32_t>(std::floor(p.x + 0.5)));
    StreamWriteLong(m, static_cast<int32_t>(std::floor(p.y + 0.5)));
  }
  QNC2WriteBlock(file, m);
}

void QNC2WriteUpdateTagBlock(CStream& file, CQNC2UpdateTag& u) {
  CMemoryStream m;
  StreamWriteStr(m, u.GetUpdateText());
  QNC2WriteDateTime(m, u.GetUpdateTime1());
  QNC2WriteDateTime(m, u.GetUpdateTime2());
  QNC2WriteDateTime(m, u.GetUpdateDate());
  QNC2WriteBlock(file, m);
}

// The record is built in memory and reaches the file in the last statement, so an early return
// writes nothing. The status must be 0 on entry, because an older error ends the call after the
// links.
void QNC2WriteTagBlock(CStream& file, const CQNC2Tag& tagIn, CQNC2Errors& status) {
  CQNC2Tag& tag = const_cast<CQNC2Tag&>(tagIn);  // getters are the interface's, not const
  CMemoryStream m;
  StreamWriteGUID(m, tag.GetChartGUID());
  StreamWriteDWORD(m, tag.GetNumber2());
  StreamWriteLong(m, tag.GetNumber1());
  // The same order of text numbers as the table in QNC2ReadTagBlock; change both together.
  for (int n : {10, 9, 7, 8, 1, 2}) StreamWriteStr(m, tag.Text(n));
  StreamWriteWord(m, tag.GetWord1());
  StreamWriteStr(m, tag.Text(11));
  QNC2WriteDate(m, tag.GetDate1());
  for (int n : {3, 5, 6, 13, 15, 14, 12, 16, 17}) StreamWriteStr(m, tag.Text(n));
  StreamWriteBool(m, tag.GetAngleValid());
  // Without a valid angle its three fields are left out, and the reader skips them by the same
  // flag.
  if (tag.GetAngleValid()) {
    StreamWriteDouble(m, tag.GetAngle());
    QNC2WriteDate(m, tag.GetAngleDate());
    StreamWriteDouble(m, tag.GetAngleValue2());
  }
  StreamWriteStr(m, tag.Text(4));
  QNC2WriteLinks(m, tag.Links(), status);
  if (status.GetStatus() != 0) return;
  const SQNC2Calibration& c = tag.Calibration();
  // Checked before the count is used as the limit for the three-element point arrays.
  if (c.Count != 2 && c.Count != 3) {
    status.SetStatus(17);
    return;
  }
  StreamWriteByte(m, static_cast<uint8_t>(c.Count));
  for (int i = 0; i < c.Count; ++i) StreamWriteCooord2DDbl(m, c.Pixel[i]);
  for (int i = 0; i < c.Count; ++i) StreamWriteCooord2DDbl(m, c.Proj[i]);
  const SGeodeticRef& ref = tag.GetReference();
  if (ref.System == GEO_SYSTEM_PROJECTED && ref.Projection == GEO_PROJECTION_MERCATOR) {
    StreamWriteByte(m, 0);
    QNC2WriteDatum(m, ref.Datum, status);
  } else if (ref.System == GEO_SYSTEM_PROJECTED && ref.Projection == GEO_PROJECTION_RD) {
    StreamWriteByte(m, 1);
  } else if (ref.System == GEO_SYSTEM_PROJECTED && ref.Projection == GEO_PROJECTION_TRANSVERSE_MERCATOR) {
    StreamWriteByte(m, 2);
    StreamWriteDouble(m, ref.K0);
    // The reader passes this value back as the central meridian; the latitude of origin is not
    // written.
    StreamWriteDouble(m, ref.Long0);
    QNC2WriteDatum(m, ref.Datum, status);
  } else {
    status.SetStatus(23);
  }
  if (status.GetStatus() != 0) return;
  StreamWriteBool(m, tag.GetFlag1());
  const int32_t kind = tag.GetKind1();
  if (kind < 0 || kind > 2) {
    status.SetStatus(31);
    return;
  }
  // The reverse of ReadKind1: 2 is stored as 3, while 0 and 1 stay as they are.
  StreamWriteByte(m, kind == 2 ? 3 : static_cast<uint8_t>(kind));
  QNC2WriteBlock(file, m);
}

}  // namespace kvlib
