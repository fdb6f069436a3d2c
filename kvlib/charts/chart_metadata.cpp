/*
 * Keeps a chart's outline, read status, descriptive record and update record in memory, and maps
 * small codes to stream bytes. The four kinds of object do not call one another, and each has its
 * own factory. The outline treats its point list as the source and derives a bounding box and an
 * edge table from it on demand, so a change to the points must drop both before the next query.
 * The tag is a value store whose copying, clearing and comparing each walk its fields by hand, so
 * a new field has to be added in all three.
 */
#include "kvlib/charts/chart_metadata.h"

#include <cmath>
#include <cstring>

#include "kvlib/core/errors.h"
#include "kvlib/geodesy/geodetic_projections.h"

namespace kvlib {

// ---- CQNC2Bounds ----

CQNC2Bounds::CQNC2Bounds(const CQNC2Bounds& other) : CInterfacedObject(), FPoints(other.FPoints) { Changed(); }

// Only the points are taken over; the box and edges are rebuilt from them when next asked for. The
// base class part is left as it is.
CQNC2Bounds& CQNC2Bounds::operator=(const CQNC2Bounds& other) {
  if (this != &other) {
    FPoints = other.FPoints;
    Changed();
  }
  return *this;
}

// Must follow any edit of FPoints. The copy constructor needs it too: FPrepared starts out true,
// so without this call a copy would be queried with an empty FEdges.
void CQNC2Bounds::Changed() noexcept {
  FBoxValid = false;
  FPrepared = false;
}

// Builds one edge per point, and does nothing while the edges still match the points.
// ContainsPoint and ClassifyRect call it first, so these queries write to the object and are not
// read-only.
void CQNC2Bounds::Prepare() {
  if (FPrepared) return;
  FEdges.resize(FPoints.size());
  if (!FPoints.empty()) PreparePolygonEdges(FEdges.data(), FPoints.data(), static_cast<int>(FPoints.size()));
  // Set last, so that an exception from the resize leaves the flag false and the next query builds
  // the edges again.
  FPrepared = true;
}

// limit is exclusive. With 3 points GetPoint passes 3 and rejects index 3, while InsertPoint
// passes 4 and accepts it as an append.
void CQNC2Bounds::CheckIndex(int32_t index, int32_t limit, const char* name) const {
  if (index < 0 || index >= limit)
    throw EListError(std::string("CQNC2Bounds.") + name + ": List index out of bounds (" +
                     std::to_string(index) + ")");
}

// The returned reference points into the vector, so it holds only until a later change moves or
// removes the elements.
const SCoord2DDbl& CQNC2Bounds::AddPoint(const SCoord2DDbl& point) {
  FPoints.push_back(point);
  Changed();
  return FPoints.back();
}

void CQNC2Bounds::Clear() {
  FPoints.clear();
  FEdges.clear();
  FBoxValid = false;
  // No points need no edges, so the emptied table already counts as prepared. This is why Changed
  // is not used here.
  FPrepared = true;
}

void CQNC2Bounds::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  FPoints.erase(FPoints.begin() + index);
  Changed();
}

// Computed on the first call after a change and then served from FBox. The result refers to that
// member, so a caller that keeps it sees the new values once the box is recomputed.
const SRectDbl& CQNC2Bounds::GetBox() {
  if (!FBoxValid) {
    FBox = SRectDbl{0, 0, 0, 0};
    if (!FPoints.empty()) {
      // Starts from the first point, not from the zeros above, which would pull the origin into
      // the box. Points (10,20) and (30,40) give 10,20,30,40; starting from zeros would give
      // 0,0,30,40.
      FBox = SRectDbl{FPoints[0].x, FPoints[0].y, FPoints[0].x, FPoints[0].y};
      for (const SCoord2DDbl& p : FPoints) {
        FBox.x1 = std::min(FBox.x1, p.x);
        FBox.y1 = std::min(FBox.y1, p.y);
        FBox.x2 = std::max(FBox.x2, p.x);
        FBox.y2 = std::max(FBox.y2, p.y);
      }
    }
    FBoxValid = true;
  }
  return FBox;
}

int32_t CQNC2Bounds::GetCount() { return static_cast<int32_t>(FPoints.size()); }

int32_t CQNC2Bounds::GetMemorySize(bool withObject) { return GetCount() * 64 + (withObject ? 64 : 0); }

const SCoord2DDbl& CQNC2Bounds::GetPoint(int32_t index) {
  CheckIndex(index, GetCount(), "GetPoint");
  return FPoints[static_cast<size_t>(index)];
}

void CQNC2Bounds::InsertPoint(int32_t index, const SCoord2DDbl& point) {
  CheckIndex(index, GetCount() + 1, "InsertPoint");
  FPoints.insert(FPoints.begin() + index, point);
  Changed();
}

// Compares position by position, so the same outline started at another corner or listed in the
// other direction counts as different.
bool CQNC2Bounds::IsEqual(const CQNC2Bounds* other) {
  if (!other || other->FPoints.size() != FPoints.size()) return false;
  for (size_t i = 0; i < FPoints.size(); ++i)
    if (!SCoord2DDbl::IsEqual(FPoints[i], other->FPoints[i])) return false;
  return true;
}

// Needs exactly four points: a rectangle with an extra point on one side gives false.
bool CQNC2Bounds::IsRectangle() {
  return FPoints.size() == 4 && IsAxisAlignedQuad(FPoints[0], FPoints[1], FPoints[2], FPoints[3]);
}

bool CQNC2Bounds::ContainsPoint(const SCoord2DDbl& point) {
  if (FPoints.size() < 3) return false;
  Prepare();
  return PointInPolygon(point, FEdges.data(), GetCount());
}

// Fewer than 3 points enclose no area and are reported as 0, the same answer as for a rectangle
// lying apart.
int32_t CQNC2Bounds::ClassifyRect(const SRectDbl& rect) {
  if (FPoints.size() < 3) return 0;
  Prepare();
  return ClassifyQuadAgainstPolygon(rect, GetCount(), FEdges.data());
}

// Scales about the origin of the coordinates, not the centre of the polygon, so the outline also
// moves unless it is centred there.
void CQNC2Bounds::Scale(double factor) {
  for (SCoord2DDbl& p : FPoints) {
    p.x *= factor;
    p.y *= factor;
  }
  Changed();
}

void CQNC2Bounds::SetPoint(int32_t index, const SCoord2DDbl& point) {
  CheckIndex(index, GetCount(), "SetPoint");
  FPoints[static_cast<size_t>(index)] = point;
  Changed();
}

void CQNC2Bounds::Offset(double dx, double dy) {
  for (SCoord2DDbl& p : FPoints) {
    p.x += dx;
    p.y += dy;
  }
  Changed();
}

// Runs the tests in a fixed order and returns the first failure, so a polygon with both equal
// points and crossing sides gives 3. The side from the last point to the first is implied; an
// outline that repeats its first point at the end therefore gives 3 as well.
int32_t CQNC2Bounds::Validate() {
  const size_t n = FPoints.size();
  if (n == 0) return 1;
  if (n < 3) return 2;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (SCoord2DDbl::IsEqual(FPoints[i], FPoints[j])) return 3;
  // Tests each pair of sides that are not neighbours, as neighbours share an end point. For (0,0),
  // (10,10), (10,0), (0,10), sides 0 and 2 cross at (5,5) and the result is 4. A triangle has no
  // such pair.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours through the closing side
      if (SegmentsIntersect(FPoints[i], FPoints[(i + 1) % n], FPoints[j], FPoints[(j + 1) % n])) return 4;
    }
  bool straight = false;
  // Looks at the angle at each corner c between the directions to the previous point a and the
  // next point b. The equal point test above has to come first, since a side of zero length would
  // make the division below meaningless.
  for (size_t i = 0; i < n; ++i) {
    const SCoord2DDbl& c = FPoints[i];
    const SCoord2DDbl& a = FPoints[(i + n - 1) % n];
    const SCoord2DDbl& b = FPoints[(i + 1) % n];
    SCoord2DDbl u{a.x - c.x, a.y - c.y}, v{b.x - c.x, b.y - c.y};
    double cosine = (u.x * v.x + u.y * v.y) / (Length2D(u) * Length2D(v));
    // Near 1 both sides leave the corner in the same direction, so the outline folds back on
    // itself. The limit is an angle of about 0.26 degrees.
    if (cosine > 0.99999) return 4;
    // Near -1 the corner lies on a straight line: for (0,0), (5,0), (10,0) the middle point gives
    // -25 / 25 = -1. It is only noted here, because a fold at a later corner must still win with
    // 4.
    if (cosine < -0.99999) straight = true;
  }
  return straight ? 0 : 1;
}

// ---- CQNC2Errors ----

void CQNC2Errors::AddWarning(int32_t code) { FWarnings.push_back(code); }

// Results 0 and 1 leave FStatus alone, so an error set earlier survives them. Negative results
// fall through to the last branch and set 15.
void CQNC2Errors::SetCalibrationResult(int32_t result) {
  // Indexed directly by result. The first two entries only fill the places of 0 and 1, which are
  // handled before the table is read.
  static const int32_t kStatus[17] = {-1, -1, 16, 23, 29, 24, 25, 26, 27, 28, 10, 11, 18, 19, 20, 21, 22};
  if (result == 0) {
    AddWarning(0);
  } else if (result == 1) {
  } else if (result > 1 && result <= 16) {
    SetStatus(kStatus[result]);
  } else {
    SetStatus(15);
  }
}

void CQNC2Errors::Clear() {
  FStatus = 0;
  FWarnings.clear();
}

int32_t CQNC2Errors::GetStatus() { return FStatus; }

int32_t CQNC2Errors::GetWarning(int32_t index) {
  if (index < 0 || index >= GetWarningCount()) return -1;
  return FWarnings[static_cast<size_t>(index)];
}

int32_t CQNC2Errors::GetWarningCount() { return static_cast<int32_t>(FWarnings.size()); }
// The latest code replaces the one before it, and 0 takes the error away while the warnings stay.
void CQNC2Errors::SetStatus(int32_t code) { FStatus = code; }

// ---- CQNC2Tag ----

CQNC2Tag::CQNC2Tag() { Clear(); }

// The base is default constructed, so none of its state comes from the source object.
CQNC2Tag::CQNC2Tag(const CQNC2Tag& other) : CInterfacedObject() { CopyFrom(other); }

CQNC2Tag& CQNC2Tag::operator=(const CQNC2Tag& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// The source must be another object: clearing FLinks would otherwise empty the list about to be
// copied. The assignment operator checks for this.
void CQNC2Tag::CopyFrom(const CQNC2Tag& o) {
  FCalibration = o.FCalibration;
  for (int i = 0; i < 17; ++i) FTexts[i] = o.FTexts[i];
  FWord1 = o.FWord1;
  FDate1 = o.FDate1;
  FFlag1 = o.FFlag1;
  FChartGUID = o.FChartGUID;
  FLinks.Clear(false);
  for (int i = 0; i < o.FLinks.Count(); ++i) FLinks.Add(o.FLinks[i].Type, o.FLinks[i].Name, o.FLinks[i].Target);
  FAngle = o.FAngle;
  FAngleValid = o.FAngleValid;
  FAngleValue2 = o.FAngleValue2;
  FAngleDate = o.FAngleDate;
  FNumber1 = o.FNumber1;
  FNumber2 = o.FNumber2;
  FReference = o.FReference;
  FKind1 = o.FKind1;
}

void CQNC2Tag::AddLink(int32_t kind, const CStr& name, const CStr& target) { FLinks.Add(kind, name, target); }

// Also serves as the constructor's body, so a cleared tag equals a new one. FFlag1 and FNumber2
// return to true and 4096 instead of zero, matching the initial values in the class.
void CQNC2Tag::Clear() {
  FCalibration = SQNC2Calibration{};
  for (CStr& t : FTexts) t = "";
  FWord1 = 0;
  FDate1 = 0;
  FFlag1 = true;
  FChartGUID = TGUID{};
  FLinks.Clear(false);
  FAngle = FAngleValue2 = FAngleDate = 0;
  FAngleValid = false;
  FNumber1 = 0;
  FNumber2 = 4096;
  FReference = SGeodeticRef{};
  FKind1 = 0;
}

void CQNC2Tag::GetCalibration(int32_t& count, SCoord2DDbl& pixel1, SCoord2DDbl& pixel2, SCoord2DDbl& pixel3,
                              SCoord2DDbl& proj1, SCoord2DDbl& proj2, SCoord2DDbl& proj3) {
  count = FCalibration.Count;
  pixel1 = FCalibration.Pixel[0];
  pixel2 = FCalibration.Pixel[1];
  pixel3 = FCalibration.Pixel[2];
  proj1 = FCalibration.Proj[0];
  proj2 = FCalibration.Proj[1];
  proj3 = FCalibration.Proj[2];
}

SCoord2DDbl CQNC2Tag::GetCalibrationPixel1() { return FCalibration.Pixel[0]; }
SCoord2DDbl CQNC2Tag::GetCalibrationPixel2() { return FCalibration.Pixel[1]; }
SCoord2DDbl CQNC2Tag::GetCalibrationPixel3() { return FCalibration.Pixel[2]; }
int32_t CQNC2Tag::GetCalibrationPointCount() { return FCalibration.Count; }
SCoord2DDbl CQNC2Tag::GetCalibrationProj1() { return FCalibration.Proj[0]; }
SCoord2DDbl CQNC2Tag::GetCalibrationProj2() { return FCalibration.Proj[1]; }
SCoord2DDbl CQNC2Tag::GetCalibrationProj3() { return FCalibration.Proj[2]; }
// Text numbers run one above the array index, here and in the setters. The reference is to the
// stored string, so a later SetText1 or Clear shows through it.
const CStr& CQNC2Tag::GetText1() { return FTexts[0]; }
const CStr& CQNC2Tag::GetText2() { return FTexts[1]; }
const CStr& CQNC2Tag::GetText3() { return FTexts[2]; }
uint16_t CQNC2Tag::GetWord1() { return FWord1; }
double CQNC2Tag::GetDate1() { return FDate1; }
bool CQNC2Tag::GetFlag1() { return FFlag1; }
TGUID CQNC2Tag::GetChartGUID() { return FChartGUID; }
const CStr& CQNC2Tag::GetText4() { return FTexts[3]; }
const CStr& CQNC2Tag::GetText5() { return FTexts[4]; }
const CStr& CQNC2Tag::GetText6() { return FTexts[5]; }

// When it returns false, kind, name and target keep what the caller had in them.
bool CQNC2Tag::GetLink(int32_t index, int32_t& kind, CStr& name, CStr& target) {
  if (index < 0 || index >= FLinks.Count()) return false;
  kind = FLinks[index].Type;
  name = FLinks[index].Name;
  target = FLinks[index].Target;
  return true;
}

int32_t CQNC2Tag::GetLinkCount() { return FLinks.Count(); }
double CQNC2Tag::GetAngle() { return FAngle; }
bool CQNC2Tag::GetAngleValid() { return FAngleValid; }
double CQNC2Tag::GetAngleValue2() { return FAngleValue2; }
double CQNC2Tag::GetAngleDate() { return FAngleDate; }

int32_t CQNC2Tag::GetMemorySize(bool withObject) {
  int32_t size = FLinks.GetMemorySize(false);
  for (const CStr& t : FTexts) size += t.GetMemorySize(false);
  // The 976 is a literal and does not follow the size of the class when fields are added.
  return size + (withObject ? 976 : 0);
}

int32_t CQNC2Tag::GetNumber1() { return FNumber1; }
const CStr& CQNC2Tag::GetText7() { return FTexts[6]; }
const CStr& CQNC2Tag::GetText8() { return FTexts[7]; }
uint32_t CQNC2Tag::GetNumber2() { return FNumber2; }
const CStr& CQNC2Tag::GetText9() { return FTexts[8]; }
const CStr& CQNC2Tag::GetText10() { return FTexts[9]; }
const SGeodeticRef& CQNC2Tag::GetReference() { return FReference; }
const CStr& CQNC2Tag::GetText11() { return FTexts[10]; }
const CStr& CQNC2Tag::GetText12() { return FTexts[11]; }
const CStr& CQNC2Tag::GetText13() { return FTexts[12]; }
const CStr& CQNC2Tag::GetText14() { return FTexts[13]; }
int32_t CQNC2Tag::GetKind1() { return FKind1; }
const CStr& CQNC2Tag::GetText15() { return FTexts[14]; }
const CStr& CQNC2Tag::GetText16() { return FTexts[15]; }
const CStr& CQNC2Tag::GetText17() { return FTexts[16]; }

// Links must match in order as well as in content. Numbers, dates and angles are compared exactly,
// without a tolerance.
bool CQNC2Tag::IsEqual(const CQNC2Tag* o) {
  if (!o) return false;
  const SQNC2Calibration &a = FCalibration, &b = o->FCalibration;
  if (a.Count != b.Count) return false;
  for (int i = 0; i < 3; ++i)
    if (!SCoord2DDbl::IsEqual(a.Pixel[i], b.Pixel[i]) || !SCoord2DDbl::IsEqual(a.Proj[i], b.Proj[i])) return false;
  for (int i = 0; i < 17; ++i)
    if (!(FTexts[i] == o->FTexts[i])) return false;
  if (FWord1 != o->FWord1 || FDate1 != o->FDate1 || FFlag1 != o->FFlag1) return false;
  if (!IsEqualGUID(FChartGUID, o->FChartGUID)) return false;
  if (FLinks.Count() != o->FLinks.Count()) return false;
  for (int i = 0; i < FLinks.Count(); ++i)
    if (!TLinkList::IsEqual(FLinks[i], o->FLinks[i])) return false;
  if (FAngle != o->FAngle || FAngleValid != o->FAngleValid || FAngleValue2 != o->FAngleValue2 ||
      FAngleDate != o->FAngleDate)
    return false;
  if (FNumber1 != o->FNumber1 || FNumber2 != o->FNumber2 || FKind1 != o->FKind1) return false;
  // GeodeticRefIsEqual is reached only when both sides have a datum. Otherwise the raw bytes
  // decide, and as these include the Datum pointer, a reference with a datum never equals one
  // without.
  if (FReference.Datum == nullptr || o->FReference.Datum == nullptr)
    return std::memcmp(&FReference, &o->FReference, sizeof FReference) == 0;
  return GeodeticRefIsEqual(FReference, o->FReference);
}

void CQNC2Tag::SetCalibration(int32_t count, const SCoord2DDbl& p1, const SCoord2DDbl& p2, const SCoord2DDbl& p3,
                              const SCoord2DDbl& q1, const SCoord2DDbl& q2, const SCoord2DDbl& q3) {
  FCalibration.Count = count;
  FCalibration.Pixel[0] = p1;
  FCalibration.Pixel[1] = p2;
  FCalibration.Proj[0] = q1;
  FCalibration.Proj[1] = q2;
  // A count other than 3 zeroes the third pair, whatever was passed in. IsEqual compares all three
  // pairs regardless of count, so leftover third points would make equal two-point calibrations
  // differ.
  FCalibration.Pixel[2] = count == 3 ? p3 : SCoord2DDbl{0, 0};
  FCalibration.Proj[2] = count == 3 ? q3 : SCoord2DDbl{0, 0};
}

void CQNC2Tag::SetText1(const CStr& v) { FTexts[0] = v; }
void CQNC2Tag::SetText2(const CStr& v) { FTexts[1] = v; }
void CQNC2Tag::SetText3(const CStr& v) { FTexts[2] = v; }
void CQNC2Tag::SetWord1(uint16_t v) { FWord1 = v; }
void CQNC2Tag::SetDate1(double v) { FDate1 = v; }
void CQNC2Tag::SetFlag1(bool v) { FFlag1 = v; }
void CQNC2Tag::SetChartGUID(const TGUID& v) { FChartGUID = v; }
void CQNC2Tag::SetText4(const CStr& v) { FTexts[3] = v; }
void CQNC2Tag::SetText5(const CStr& v) { FTexts[4] = v; }
void CQNC2Tag::SetText6(const CStr& v) { FTexts[5] = v; }

// An invalid angle discards the three numbers, so two tags without a valid angle do not differ
// through unused values.
void CQNC2Tag::SetAngle(bool valid, double angle, double value2, double date) {
  FAngleValid = valid;
  FAngle = valid ? angle : 0;
  FAngleValue2 = valid ? value2 : 0;
  FAngleDate = valid ? date : 0;
}

void CQNC2Tag::SetNumber1(int32_t v) { FNumber1 = v; }
void CQNC2Tag::SetText7(const CStr& v) { FTexts[6] = v; }
void CQNC2Tag::SetText8(const CStr& v) { FTexts[7] = v; }
void CQNC2Tag::SetNumber2(uint32_t v) { FNumber2 = v; }
void CQNC2Tag::SetText9(const CStr& v) { FTexts[8] = v; }
void CQNC2Tag::SetText10(const CStr& v) { FTexts[9] = v; }
void CQNC2Tag::SetReference(const SGeodeticRef& v) { FReference = v; }
void CQNC2Tag::SetText11(const CStr& v) { FTexts[10] = v; }
void CQNC2Tag::SetText12(const CStr& v) { FTexts[11] = v; }
void CQNC2Tag::SetText13(const CStr& v) { FTexts[12] = v; }
void CQNC2Tag::SetText14(const CStr& v) { FTexts[13] = v; }
void CQNC2Tag::SetKind1(int32_t v) { FKind1 = v; }
void CQNC2Tag::SetText15(const CStr& v) { FTexts[14] = v; }
void CQNC2Tag::SetText16(const CStr& v) { FTexts[15] = v; }
void CQNC2Tag::SetText17(const CStr& v) { FTexts[16] = v; }

// ---- CQNC2UpdateTag ----

void CQNC2UpdateTag::Clear() {
  FUpdateText = "";
  FUpdateTime1 = FUpdateTime2 = FUpdateDate = 0;
}

int32_t CQNC2UpdateTag::GetMemorySize(bool withObject) {
  return FUpdateText.GetMemorySize(false) + (withObject ? 56 : 0);
}

double CQNC2UpdateTag::GetUpdateDate() { return FUpdateDate; }
const CStr& CQNC2UpdateTag::GetUpdateText() { return FUpdateText; }
double CQNC2UpdateTag::GetUpdateTime1() { return FUpdateTime1; }
double CQNC2UpdateTag::GetUpdateTime2() { return FUpdateTime2; }

// A null argument gives false, because the first test stops the expression before o is used.
bool CQNC2UpdateTag::IsEqual(const CQNC2UpdateTag* o) {
  return o && FUpdateText == o->FUpdateText && FUpdateTime1 == o->FUpdateTime1 &&
         FUpdateTime2 == o->FUpdateTime2 && FUpdateDate == o->FUpdateDate;
}

void CQNC2UpdateTag::SetUpdateDate(double v) { FUpdateDate = v; }
void CQNC2UpdateTag::SetUpdateText(const CStr& v) { FUpdateText = v; }
void CQNC2UpdateTag::SetUpdateTime1(double v) { FUpdateTime1 = v; }
void CQNC2UpdateTag::SetUpdateTime2(double v) { FUpdateTime2 = v; }

// ---- factories and code bytes ----

void QNC2BoundsCreate(CQNC2Bounds*& out) { out = CreateCounted<CQNC2Bounds>(); }
// Each factory overwrites out without releasing what it held, so the caller must give up an
// earlier object first.
void QNC2ErrorsCreate(CQNC2Errors*& out) { out = CreateCounted<CQNC2Errors>(); }
void QNC2TagCreate(CQNC2Tag*& out) { out = CreateCounted<CQNC2Tag>(); }
void QNC2UpdateTagCreate(CQNC2UpdateTag*& out) { out = CreateCounted<CQNC2UpdateTag>(); }

// Shifts the stored value up by one to keep 0 free for an unknown code: byte 0 gives 1, byte 6
// gives 7 and byte 7 gives 0.
int32_t QNC2ReadCodeByte(CStream& stream) {
  uint8_t b = StreamReadByte(stream);
  return b <= 6 ? b + 1 : 0;
}

// Code 3 is stored as 2 and reads back as 3. Code 0 is stored as 255 and reads back as 0, but so
// does a code such as 9, which is lost.
void QNC2WriteCodeByte(CStream& stream, int32_t code) {
  StreamWriteByte(stream, code >= 1 && code <= 7 ? static_cast<uint8_t>(code - 1) : 255);
}

}  // namespace kvlib
