// The objects that describe a chart besides its pixels: its outline
// (CQNC2Bounds), the status of reading a chart file (CQNC2Errors), its
// descriptive record (CQNC2Tag) and the record of its last update
// (CQNC2UpdateTag). Programs get them from the four factories and call their
// operations by slot, so the order of the virtual operations below is binary
// interface (slots 0-4 are those of CInterfacedObject).
#pragma once

#include <cstdint>
#include <vector>

#include "kvlib/core/cstr.h"
#include "kvlib/core/geometry.h"
#include "kvlib/core/interfaced.h"
#include "kvlib/core/kvlib_api.h"
#include "kvlib/core/linklist.h"
#include "kvlib/core/streams.h"
#include "kvlib/geodesy/geodetic_ref.h"

namespace kvlib {

// The chart outline, a polygon in chart pixel coordinates.
class KVLIB_API CQNC2Bounds final : public CInterfacedObject {
  KV_INTERFACED(CQNC2Bounds)
  CQNC2Bounds() = default;
  CQNC2Bounds(const CQNC2Bounds& other);
  CQNC2Bounds& operator=(const CQNC2Bounds& other);
  ~CQNC2Bounds() = default;

  virtual const SCoord2DDbl& AddPoint(const SCoord2DDbl& point);
  virtual void Clear();
  // An index outside the list does nothing.
  virtual void DeletePoint(int32_t index);
  // Zeros for an empty polygon.
  virtual const SRectDbl& GetBox();
  virtual int32_t GetCount();
  // 64 bytes a point, plus 64 withObject.
  virtual int32_t GetMemorySize(bool withObject);
  // Raises EListError for an index outside the list.
  virtual const SCoord2DDbl& GetPoint(int32_t index);
  // index may be 0..count.
  virtual void InsertPoint(int32_t index, const SCoord2DDbl& point);
  virtual bool IsEqual(const CQNC2Bounds* other);
  virtual bool IsRectangle();
  // Even-odd rule; false for fewer than 3 points.
  virtual bool ContainsPoint(const SCoord2DDbl& point);
  // 0 apart, 1 rectangle inside, 2 polygon inside, 3 overlapping.
  virtual int32_t ClassifyRect(const SRectDbl& rect);
  virtual void Scale(double factor);
  virtual void SetPoint(int32_t index, const SCoord2DDbl& point);
  virtual void Offset(double dx, double dy);
  // 1 no points or a sound polygon, 2 one or two points, 3 two equal
  // points, 4 crossing or folded sides, 0 three points on one line.
  virtual int32_t Validate();

  const std::vector<SCoord2DDbl>& Points() const noexcept { return FPoints; }

 private:
  void Changed() noexcept;
  void Prepare();
  void CheckIndex(int32_t index, int32_t limit, const char* name) const;

  SRectDbl FBox{};
  bool FBoxValid = false;
  std::vector<SCoord2DDbl> FPoints;
  std::vector<SPolygonEdge> FEdges;  // prepared from FPoints
  bool FPrepared = true;
};

// Status sink of the chart readers: one status (0 = no error), which stops
// every reader, and warnings, which never do.
class KVLIB_API CQNC2Errors final : public CInterfacedObject {
  KV_INTERFACED(CQNC2Errors)
  CQNC2Errors() = default;
  ~CQNC2Errors() = default;

  virtual void AddWarning(int32_t code);
  // Calibration result to status or warning: 0 warning 0, 1 nothing, then
  // 2->16 3->23 4->29 5->24 6->25 7->26 8->27 9->28 10->10 11->11 12->18
  // 13->19 14->20 15->21 16->22, any other 15.
  virtual void SetCalibrationResult(int32_t result);
  virtual void Clear();
  virtual int32_t GetStatus();
  // -1 for an index outside the list.
  virtual int32_t GetWarning(int32_t index);
  virtual int32_t GetWarningCount();
  virtual void SetStatus(int32_t code);

  int32_t Status() const noexcept { return FStatus; }
  const std::vector<int32_t>& Warnings() const noexcept { return FWarnings; }

 private:
  int32_t FStatus = 0;
  std::vector<int32_t> FWarnings;
};

// Calibration of a tag: point count 2 or 3, pixel points and projected
// points (the third pair zero for 2 points).
struct SQNC2Calibration {
  int32_t Count;
  SCoord2DDbl Pixel[3];
  SCoord2DDbl Proj[3];
};

class KVLIB_API CQNC2Tag final : public CInterfacedObject {
  KV_INTERFACED(CQNC2Tag)
  CQNC2Tag();
  CQNC2Tag(const CQNC2Tag& other);
  CQNC2Tag& operator=(const CQNC2Tag& other);
  ~CQNC2Tag() = default;

  virtual void AddLink(int32_t kind, const CStr& name, const CStr& target);  // 5
  virtual void Clear();                                                       // 6
  // 7: the count, the three pixel points and the three projected points.
  virtual void GetCalibration(int32_t& count, SCoord2DDbl& pixel1, SCoord2DDbl& pixel2, SCoord2DDbl& pixel3,
                              SCoord2DDbl& proj1, SCoord2DDbl& proj2, SCoord2DDbl& proj3);
  virtual SCoord2DDbl GetCalibrationPixel1();                                 // 8
  virtual SCoord2DDbl GetCalibrationPixel2();
  virtual SCoord2DDbl GetCalibrationPixel3();
  virtual int32_t GetCalibrationPointCount();  // 11
  virtual SCoord2DDbl GetCalibrationProj1();
  virtual SCoord2DDbl GetCalibrationProj2();
  virtual SCoord2DDbl GetCalibrationProj3();
  virtual const CStr& GetText1();  // 15
  virtual const CStr& GetText2();
  virtual const CStr& GetText3();
  virtual uint16_t GetWord1();  // 18
  virtual double GetDate1();
  virtual bool GetFlag1();
  virtual TGUID GetChartGUID();  // 21
  virtual const CStr& GetText4();
  virtual const CStr& GetText5();
  virtual const CStr& GetText6();
  // 25: false for an index outside the list.
  virtual bool GetLink(int32_t index, int32_t& kind, CStr& name, CStr& target);
  virtual int32_t GetLinkCount();
  virtual double GetAngle();  // 27
  virtual bool GetAngleValid();
  virtual double GetAngleValue2();
  virtual double GetAngleDate();
  virtual int32_t GetMemorySize(bool withObject);  // 31
  virtual int32_t GetNumber1();
  virtual const CStr& GetText7();
  virtual const CStr& GetText8();
  virtual uint32_t GetNumber2();  // 35
  virtual const CStr& GetText9();
  virtual const CStr& GetText10();
  virtual const SGeodeticRef& GetReference();  // 38
  virtual const CStr& GetText11();
  virtual const CStr& GetText12();
  virtual const CStr& GetText13();
  virtual const CStr& GetText14();
  virtual int32_t GetKind1();  // 43
  virtual const CStr& GetText15();
  virtual const CStr& GetText16();
  virtual const CStr& GetText17();
  virtual bool IsEqual(const CQNC2Tag* other);  // 47
  virtual void SetCalibration(int32_t count, const SCoord2DDbl& p1, const SCoord2DDbl& p2,
                              const SCoord2DDbl& p3, const SCoord2DDbl& q1, const SCoord2DDbl& q2,
                              const SCoord2DDbl& q3);  // 48
  virtual void SetText1(const CStr& v);
  virtual void SetText2(const CStr& v);
  virtual void SetText3(const CStr& v);
  virtual void SetWord1(uint16_t v);  // 52
  virtual void SetDate1(double v);
  virtual void SetFlag1(bool v);
  virtual void SetChartGUID(const TGUID& v);  // 55
  virtual void SetText4(const CStr& v);
  virtual void SetText5(const CStr& v);
  virtual void SetText6(const CStr& v);
  virtual void SetAngle(bool valid, double angle, double value2, double date);  // 59
  virtual void SetNumber1(int32_t v);
  virtual void SetText7(const CStr& v);
  virtual void SetText8(const CStr& v);
  virtual void SetNumber2(uint32_t v);  // 63
  virtual void SetText9(const CStr& v);
  virtual void SetText10(const CStr& v);
  virtual void SetReference(const SGeodeticRef& v);  // 66
  virtual void SetText11(const CStr& v);
  virtual void SetText12(const CStr& v);
  virtual void SetText13(const CStr& v);
  virtual void SetText14(const CStr& v);
  virtual void SetKind1(int32_t v);  // 71
  virtual void SetText15(const CStr& v);
  virtual void SetText16(const CStr& v);
  virtual void SetText17(const CStr& v);  // 74

  // Text n (1 to 17).
  const CStr& Text(int n) const noexcept { return FTexts[n - 1]; }
  void SetText(int n, const CStr& v) { FTexts[n - 1] = v; }
  const SQNC2Calibration& Calibration() const noexcept { return FCalibration; }
  const TLinkList& Links() const noexcept { return FLinks; }

 private:
  void CopyFrom(const CQNC2Tag& other);

  SQNC2Calibration FCalibration{};
  CStr FTexts[17];
  uint16_t FWord1 = 0;
  double FDate1 = 0;
  bool FFlag1 = true;
  TGUID FChartGUID{};
  TLinkList FLinks;
  double FAngle = 0;
  bool FAngleValid = false;
  double FAngleValue2 = 0;
  double FAngleDate = 0;
  int32_t FNumber1 = 0;
  uint32_t FNumber2 = 4096;
  SGeodeticRef FReference{};
  int32_t FKind1 = 0;
};

class KVLIB_API CQNC2UpdateTag final : public CInterfacedObject {
  KV_INTERFACED(CQNC2UpdateTag)
  CQNC2UpdateTag() = default;
  CQNC2UpdateTag(const CQNC2UpdateTag& other) = default;
  CQNC2UpdateTag& operator=(const CQNC2UpdateTag& other) = default;
  ~CQNC2UpdateTag() = default;

  virtual void Clear();
  virtual int32_t GetMemorySize(bool withObject);
  virtual double GetUpdateDate();
  virtual const CStr& GetUpdateText();
  virtual double GetUpdateTime1();
  virtual double GetUpdateTime2();
  virtual bool IsEqual(const CQNC2UpdateTag* other);
  virtual void SetUpdateDate(double v);
  virtual void SetUpdateText(const CStr& v);
  virtual void SetUpdateTime1(double v);
  virtual void SetUpdateTime2(double v);

 private:
  CStr FUpdateText;
  double FUpdateTime1 = 0;
  double FUpdateTime2 = 0;
  double FUpdateDate = 0;
};

// Factories: a new object with one reference for the caller.
KVLIB_API void QNC2BoundsCreate(CQNC2Bounds*& out);
KVLIB_API void QNC2ErrorsCreate(CQNC2Errors*& out);
KVLIB_API void QNC2TagCreate(CQNC2Tag*& out);
KVLIB_API void QNC2UpdateTagCreate(CQNC2UpdateTag*& out);

// Code bytes: stored 0-6 read as 1-7, any other byte as 0; codes 1-7 are
// written as 0-6 and anything else as 255.
int32_t QNC2ReadCodeByte(CStream& stream);
void QNC2WriteCodeByte(CStream& stream, int32_t code);

}  // namespace kvlib
