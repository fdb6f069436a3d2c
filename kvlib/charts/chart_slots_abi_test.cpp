// The four chart metadata objects as a program sees them: the program
// declares each interface itself, slot by slot, and calls the library's
// objects through that declaration. Nothing of the library's own headers is
// included, so a slot that moved or an operation whose parameters differ
// from what the programs pass shows here as a wrong answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The library's exports, as a program imports them.
namespace kvlib {
// These classes stay incomplete here, so the test can hold pointers to them but can call nothing
// on them until a reinterpret_cast turns the pointer into one of the interfaces below.
class CStr;
class CQNC2Bounds;
class CQNC2Errors;
class CQNC2Tag;
class CQNC2UpdateTag;
// Text and length travel separately, and the new object comes back through the reference
// parameter. The caller holds one reference and has to release it.
void StrCreate(const char* text, int length, CStr*& out);
void QNC2BoundsCreate(CQNC2Bounds*& out);
void QNC2ErrorsCreate(CQNC2Errors*& out);
void QNC2TagCreate(CQNC2Tag*& out);
void QNC2UpdateTagCreate(CQNC2UpdateTag*& out);
}  // namespace kvlib

namespace {

// Points cross the boundary by reference and by value, so the layout must stay two doubles, x
// first, 16 bytes in all.
struct TPoint {
  double x, y;
};
struct TRect {
  double x1, y1, x2, y2;
};
// 4 + 2 + 2 + 8 bytes without padding, 16 in all. GetChartGUID returns it by value, so the size
// matters for the return as well as for the fields.
struct TId {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
};
// Left incomplete on purpose: a reference to it can be passed from GetReference to SetReference
// without its layout being known.
struct TReference;  // handed back and forth only

// Slots 0-4 of every library object.
struct IObject {
  // The order of declaration fixes the slot numbers. These five take 0 to 4, so the first
  // operation of each derived interface lands in slot 5; adding, removing or moving one here
  // shifts them all.
  virtual int32_t QueryInterface(const TId& iid, void** out) = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual void Destroy(unsigned flags) = 0;
  virtual int32_t GetRefCount() = 0;

 protected:
  // Protected and not virtual: a virtual destructor would take slots of its own and push the later
  // operations out of place. It also stops callers from deleting through the interface, which
  // leaves Release as the way to let go.
  ~IObject() = default;
};

struct IText : IObject {
  virtual const char* GetText() = 0;  // 5
  virtual int32_t GetLength() = 0;

 protected:
  ~IText() = default;
};

struct IBounds : IObject {
  // The numbers in the trailing comments are slot numbers, given every fifth line. An insertion in
  // the middle makes each later one wrong, and the calls would then reach a neighbouring operation
  // with the wrong parameters.
  virtual const TPoint& AddPoint(const TPoint& point) = 0;  // 5
  virtual void Clear() = 0;
  virtual void DeletePoint(int32_t index) = 0;
  virtual const TRect& GetBox() = 0;
  virtual int32_t GetCount() = 0;
  virtual int32_t GetMemorySize(bool withObject) = 0;  // 10
  virtual const TPoint& GetPoint(int32_t index) = 0;
  virtual void InsertPoint(int32_t index, const TPoint& point) = 0;
  virtual bool IsEqual(const IBounds* other) = 0;
  virtual bool IsRectangle() = 0;
  virtual bool ContainsPoint(const TPoint& point) = 0;  // 15
  virtual int32_t ClassifyRect(const TRect& rect) = 0;
  virtual void Scale(double factor) = 0;
  virtual void SetPoint(int32_t index, const TPoint& point) = 0;
  virtual void Offset(double dx, double dy) = 0;
  virtual int32_t Validate() = 0;  // 20

 protected:
  ~IBounds() = default;
};

struct IErrors : IObject {
  virtual void AddWarning(int32_t code) = 0;  // 5
  virtual void SetCalibrationResult(int32_t result) = 0;
  virtual void Clear() = 0;
  virtual int32_t GetStatus() = 0;
  virtual int32_t GetWarning(int32_t index) = 0;
  virtual int32_t GetWarningCount() = 0;  // 10
  virtual void SetStatus(int32_t code) = 0;

 protected:
  ~IErrors() = default;
};

struct ITag : IObject {
  // Slot 5 follows directly after the five slots of IObject. The tests call through these
  // declarations alone, so parameter types and their order have to match the library as strictly
  // as the position does.
  virtual void AddLink(int32_t kind, const IText& name, const IText& target) = 0;  // 5
  virtual void Clear() = 0;
  virtual void GetCalibration(int32_t& count, TPoint& pixel1, TPoint& pixel2, TPoint& pixel3, TPoint& proj1,
                              TPoint& proj2, TPoint& proj3) = 0;
  virtual TPoint GetCalibrationPixel1() = 0;
  virtual TPoint GetCalibrationPixel2() = 0;
  virtual TPoint GetCalibrationPixel3() = 0;  // 10
  virtual int32_t GetCalibrationPointCount() = 0;
  virtual TPoint GetCalibrationProj1() = 0;
  virtual TPoint GetCalibrationProj2() = 0;
  virtual TPoint GetCalibrationProj3() = 0;
  virtual const IText& GetText1() = 0;  // 15
  virtual const IText& GetText2() = 0;
  virtual const IText& GetText3() = 0;
  virtual uint16_t GetWord1() = 0;
  virtual double GetDate1() = 0;
  virtual bool GetFlag1() = 0;  // 20
  virtual TId GetChartGUID() = 0;
  virtual const IText& GetText4() = 0;
  virtual const IText& GetText5() = 0;
  virtual const IText& GetText6() = 0;
  // The results go into text objects that the caller supplies, so both must exist before the call.
  // The return value tells whether the index named a link.
  virtual bool GetLink(int32_t index, int32_t& kind, IText& name, IText& target) = 0;  // 25
  virtual int32_t GetLinkCount() = 0;
  virtual double GetAngle() = 0;
  virtual bool GetAngleValid() = 0;
  virtual double GetAngleValue2() = 0;
  virtual double GetAngleDate() = 0;  // 30
  virtual int32_t GetMemorySize(bool withObject) = 0;
  virtual int32_t GetNumber1() = 0;
  virtual const IText& GetText7() = 0;
  virtual const IText& GetText8() = 0;
  virtual uint32_t GetNumber2() = 0;  // 35
  virtual const IText& GetText9() = 0;
  virtual const IText& GetText10() = 0;
  virtual const TReference& GetReference() = 0;
  virtual const IText& GetText11() = 0;
  virtual const IText& GetText12() = 0;  // 40
  virtual const IText& GetText13() = 0;
  virtual const IText& GetText14() = 0;
  virtual int32_t GetKind1() = 0;
  virtual const IText& GetText15() = 0;
  virtual const IText& GetText16() = 0;  // 45
  virtual const IText& GetText17() = 0;
  virtual bool IsEqual(const ITag* other) = 0;
  virtual void SetCalibration(int32_t count, const TPoint& pixel1, const TPoint& pixel2, const TPoint& pixel3,
                              const TPoint& proj1, const TPoint& proj2, const TPoint& proj3) = 0;
  virtual void SetText1(const IText& v) = 0;
  virtual void SetText2(const IText& v) = 0;  // 50
  virtual void SetText3(const IText& v) = 0;
  virtual void SetWord1(uint16_t v) = 0;
  virtual void SetDate1(double v) = 0;
  virtual void SetFlag1(bool v) = 0;
  virtual void SetChartGUID(const TId& v) = 0;  // 55
  virtual void SetText4(const IText& v) = 0;
  virtual void SetText5(const IText& v) = 0;
  virtual void SetText6(const IText& v) = 0;
  // One setter feeds four getters, slots 27 to 30, and its order differs from theirs: the valid
  // flag comes first here but second among the getters.
  virtual void SetAngle(bool valid, double angle, double value2, double date) = 0;
  virtual void SetNumber1(int32_t v) = 0;  // 60
  virtual void SetText7(const IText& v) = 0;
  virtual void SetText8(const IText& v) = 0;
  virtual void SetNumber2(uint32_t v) = 0;
  virtual void SetText9(const IText& v) = 0;
  virtual void SetText10(const IText& v) = 0;  // 65
  virtual void SetReference(const TReference& v) = 0;
  virtual void SetText11(const IText& v) = 0;
  virtual void SetText12(const IText& v) = 0;
  virtual void SetText13(const IText& v) = 0;
  virtual void SetText14(const IText& v) = 0;  // 70
  virtual void SetKind1(int32_t v) = 0;
  virtual void SetText15(const IText& v) = 0;
  virtual void SetText16(const IText& v) = 0;
  virtual void SetText17(const IText& v) = 0;  // 74

 protected:
  ~ITag() = default;
};

struct IUpdateTag : IObject {
  virtual void Clear() = 0;  // 5
  virtual int32_t GetMemorySize(bool withObject) = 0;
  virtual double GetUpdateDate() = 0;
  virtual const IText& GetUpdateText() = 0;
  virtual double GetUpdateTime1() = 0;
  virtual double GetUpdateTime2() = 0;  // 10
  virtual bool IsEqual(const IUpdateTag* other) = 0;
  virtual void SetUpdateDate(double v) = 0;
  virtual void SetUpdateText(const IText& v) = 0;
  virtual void SetUpdateTime1(double v) = 0;
  virtual void SetUpdateTime2(double v) = 0;  // 15

 protected:
  ~IUpdateTag() = default;
};

// The calls go through the program's own declarations, which are not the
// library's classes: the undefined-behaviour checker's type check of
// virtual calls does not apply to them.
#define KV_CALLER_SIDE __attribute__((no_sanitize("vptr")))

// The result carries a reference that the caller must release. The cast has to be a
// reinterpret_cast, as the compiler knows no relation between CStr and IText.
KV_CALLER_SIDE IText* Text(const std::string& s) {
  kvlib::CStr* out = nullptr;
  kvlib::StrCreate(s.data(), static_cast<int>(s.size()), out);
  return reinterpret_cast<IText*>(out);
}

// The slots are declared without const, so the constness is cast away for the two calls. Taking
// the length from GetLength instead of searching for a terminator compares the whole text, even
// one with a zero byte inside.
KV_CALLER_SIDE std::string Read(const IText& t) {
  auto& text = const_cast<IText&>(t);
  return std::string(text.GetText(), static_cast<size_t>(text.GetLength()));
}

// Needs no KV_CALLER_SIDE, since it only creates and casts and makes no virtual call.
ITag* NewTag() {
  kvlib::CQNC2Tag* tag = nullptr;
  kvlib::QNC2TagCreate(tag);
  return reinterpret_cast<ITag*>(tag);
}

KV_CALLER_SIDE void BoundsAnswerInTheirSlotOrder() {
  kvlib::CQNC2Bounds* made = nullptr;
  kvlib::QNC2BoundsCreate(made);
  auto* b = reinterpret_cast<IBounds*>(made);
  kvlib::CQNC2Bounds* otherMade = nullptr;
  kvlib::QNC2BoundsCreate(otherMade);
  auto* other = reinterpret_cast<IBounds*>(otherMade);
  EXPECT_EQ(b->GetRefCount(), 1);
  // An outline without points already validates as 1.
  EXPECT_EQ(b->Validate(), 1);
  // The returned reference is read at once, which checks the return value of slot 5 as well as its
  // effect.
  EXPECT_EQ(b->AddPoint({0, 0}).x, 0);
  b->AddPoint({10, 0});
  b->AddPoint({10, 10});
  // Index 3 equals the current count, so inserting there appends. The corners are then (0,0),
  // (10,0), (10,10), (0,10), the square that the next checks rely on.
  b->InsertPoint(3, {0, 10});
  EXPECT_EQ(b->GetCount(), 4);
  // Only the flag differs between the two calls, so the content cancels out and 64 is what
  // withObject adds. Four points of 16 bytes also make 64, but they are not what is measured here.
  EXPECT_EQ(b->GetMemorySize(true) - b->GetMemorySize(false), 64);
  EXPECT_EQ(b->GetPoint(2).y, 10);
  EXPECT_TRUE(b->IsRectangle());
  EXPECT_TRUE(b->ContainsPoint({5, 5}));
  // A rectangle wholly inside the square gives 1; the next one, from 20 to 30, lies wholly outside
  // and gives 0.
  EXPECT_EQ(b->ClassifyRect({2, 2, 3, 3}), 1);
  EXPECT_EQ(b->ClassifyRect({20, 20, 30, 30}), 0);
  // Doubling moves the far corner from 10 to 20. The offset of (1, -1) then gives x from 1 to 21
  // and y from -1 to 19, hence y1 = -1 below. The steps build on each other and cannot be
  // reordered.
  b->Scale(2);
  EXPECT_EQ(b->GetBox().x2, 20);
  b->Offset(1, -1);
  EXPECT_EQ(b->GetBox().y1, -1);
  // Replaces the corner (1, -1) with a point inside the square, which leaves four points that form
  // no rectangle.
  b->SetPoint(0, {5, 5});
  EXPECT_FALSE(b->IsRectangle());
  b->DeletePoint(0);
  EXPECT_EQ(b->GetCount(), 3);
  // Three points against none. After Clear both outlines are empty and compare equal.
  EXPECT_FALSE(b->IsEqual(other));
  b->Clear();
  EXPECT_TRUE(b->IsEqual(other));
  // Release returns the references left; 0 shows that none of the calls above kept an extra one.
  EXPECT_EQ(other->Release(), 0);
  EXPECT_EQ(b->Release(), 0);
}

KV_CALLER_SIDE void ErrorsAnswerInTheirSlotOrder() {
  kvlib::CQNC2Errors* made = nullptr;
  kvlib::QNC2ErrorsCreate(made);
  auto* e = reinterpret_cast<IErrors*>(made);
  e->AddWarning(7);
  // Result 0 is stored as a warning and not as a status, so the list becomes 7, 0 and its count 2.
  e->SetCalibrationResult(0);  // a warning 0
  EXPECT_EQ(e->GetWarningCount(), 2);
  EXPECT_EQ(e->GetWarning(0), 7);
  EXPECT_EQ(e->GetWarning(1), 0);
  // One past the last warning answers -1 instead of failing.
  EXPECT_EQ(e->GetWarning(2), -1);
  // Calibration result 13 arrives as status 19, so the two number ranges differ and a result must
  // not be compared with a status directly.
  e->SetCalibrationResult(13);
  EXPECT_EQ(e->GetStatus(), 19);
  // A later status replaces an earlier one: 19 gives way to 4. Clear then resets the status and
  // drops the warnings together.
  e->SetStatus(4);
  EXPECT_EQ(e->GetStatus(), 4);
  e->Clear();
  EXPECT_EQ(e->GetStatus(), 0);
  EXPECT_EQ(e->GetWarningCount(), 0);
  EXPECT_EQ(e->Release(), 0);
}

// Slot 7 hands out the calibration through seven out-parameters: the
// count, the three pixel points and the three projected points.
KV_CALLER_SIDE void TagAnswersInItsSlotOrder() {
  ITag* tag = NewTag();
  ITag* other = NewTag();
  // A fresh tag is not all zero: the flag starts true and the number at 4096. The comparison with
  // Clear at the end depends on these defaults coming back.
  EXPECT_TRUE(tag->GetFlag1());
  EXPECT_EQ(tag->GetNumber2(), 4096u);
  EXPECT_TRUE(tag->IsEqual(other));

  // All coordinates differ between the points, so two swapped parameters or a swapped x and y
  // cannot go unnoticed.
  tag->SetCalibration(3, {1, 2}, {3, 4}, {5, 6}, {10, 20}, {30, 40}, {50, 60});
  int32_t count = 0;
  TPoint p[6] = {};
  tag->GetCalibration(count, p[0], p[1], p[2], p[3], p[4], p[5]);
  EXPECT_EQ(count, 3);
  const double expected[6][2] = {{1, 2}, {3, 4}, {5, 6}, {10, 20}, {30, 40}, {50, 60}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[i].x, expected[i][0]) << i;
    EXPECT_EQ(p[i].y, expected[i][1]) << i;
  }
  EXPECT_EQ(tag->GetCalibrationPointCount(), 3);
  EXPECT_EQ(tag->GetCalibrationPixel1().x, 1);
  EXPECT_EQ(tag->GetCalibrationPixel2().y, 4);
  EXPECT_EQ(tag->GetCalibrationPixel3().x, 5);
  EXPECT_EQ(tag->GetCalibrationProj1().y, 20);
  EXPECT_EQ(tag->GetCalibrationProj2().x, 30);
  EXPECT_EQ(tag->GetCalibrationProj3().y, 60);
  // Two points: the third pair is zero.
  tag->SetCalibration(2, {1, 2}, {3, 4}, {5, 6}, {10, 20}, {30, 40}, {50, 60});
  // The array still holds the values of the three-point call, p[2] = (5, 6) and p[5] = (50, 60),
  // so the zeros below must have been written by this call.
  tag->GetCalibration(count, p[0], p[1], p[2], p[3], p[4], p[5]);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(p[2].x, 0);
  EXPECT_EQ(p[5].y, 0);

  // The top bit of 0xBEEF is set, so a slot that treated the word as signed would return another
  // number. The doubles used below are exact in binary, which allows comparison with EXPECT_EQ.
  tag->SetWord1(0xBEEF);
  tag->SetDate1(45000.25);
  tag->SetFlag1(false);
  tag->SetChartGUID({0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}});
  tag->SetAngle(true, 1.5, 2.5, 3.5);
  tag->SetNumber1(-7);
  tag->SetNumber2(99);
  tag->SetKind1(2);
  EXPECT_EQ(tag->GetWord1(), 0xBEEF);
  EXPECT_EQ(tag->GetDate1(), 45000.25);
  EXPECT_FALSE(tag->GetFlag1());
  // Returned by value as a 16-byte structure. The first and last fields are checked, so a shifted
  // or shortened result shows.
  const TId id = tag->GetChartGUID();
  EXPECT_EQ(id.D1, 0x12345678u);
  EXPECT_EQ(id.D3, 0xDEF0);
  EXPECT_EQ(id.D4[7], 8);
  EXPECT_EQ(tag->GetAngle(), 1.5);
  EXPECT_TRUE(tag->GetAngleValid());
  EXPECT_EQ(tag->GetAngleValue2(), 2.5);
  EXPECT_EQ(tag->GetAngleDate(), 3.5);
  EXPECT_EQ(tag->GetNumber1(), -7);
  EXPECT_EQ(tag->GetNumber2(), 99u);
  EXPECT_EQ(tag->GetKind1(), 2);
  // As with the outline, the difference leaves just what withObject adds. A change to the size of
  // the tag object changes this number.
  EXPECT_EQ(tag->GetMemorySize(true) - tag->GetMemorySize(false), 976);

  // The seventeen texts, each through its own pair of slots.
  using TGet = const IText& (ITag::*)();
  using TSet = void (ITag::*)(const IText&);
  // A pointer to a virtual member holds the slot and not an address, so each call through the
  // table goes through the object's own slots. The texts are not contiguous there: the chart GUID,
  // for one, sits between Text3 and Text4.
  const std::pair<TGet, TSet> texts[17] = {
      {&ITag::GetText1, &ITag::SetText1},   {&ITag::GetText2, &ITag::SetText2},   {&ITag::GetText3, &ITag::SetText3},
      {&ITag::GetText4, &ITag::SetText4},   {&ITag::GetText5, &ITag::SetText5},   {&ITag::GetText6, &ITag::SetText6},
      {&ITag::GetText7, &ITag::SetText7},   {&ITag::GetText8, &ITag::SetText8},   {&ITag::GetText9, &ITag::SetText9},
      {&ITag::GetText10, &ITag::SetText10}, {&ITag::GetText11, &ITag::SetText11}, {&ITag::GetText12, &ITag::SetText12},
      {&ITag::GetText13, &ITag::SetText13}, {&ITag::GetText14, &ITag::SetText14}, {&ITag::GetText15, &ITag::SetText15},
      {&ITag::GetText16, &ITag::SetText16}, {&ITag::GetText17, &ITag::SetText17},
  };
  // All seventeen are stored before the first is read back. A setter that wrote into another one's
  // place would then be overwritten or show the wrong number.
  for (int i = 0; i < 17; ++i) {
    IText* t = Text("text " + std::to_string(i + 1));
    (tag->*texts[i].second)(*t);
    // The caller's reference goes away before the text is read, so the tag has to keep the text
    // alive or hold its own copy.
    t->Release();
  }
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Read((tag->*texts[i].first)()), "text " + std::to_string(i + 1)) << i;

  IText* name = Text("North");
  IText* target = Text("north.qnc");
  tag->AddLink(3, *name, *target);
  EXPECT_EQ(tag->GetLinkCount(), 1);
  // Receivers for GetLink, separate from the texts that were passed in, so the comparison cannot
  // succeed merely by reading the originals.
  IText* gotName = Text("");
  IText* gotTarget = Text("");
  int32_t kind = 0;
  EXPECT_TRUE(tag->GetLink(0, kind, *gotName, *gotTarget));
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(Read(*gotName), "North");
  EXPECT_EQ(Read(*gotTarget), "north.qnc");
  // Index 1 is one past the only link and answers false.
  EXPECT_FALSE(tag->GetLink(1, kind, *gotName, *gotTarget));
  for (IText* t : {name, target, gotName, gotTarget}) t->Release();

  // The reference goes out and back in through its own slots.
  other->SetReference(tag->GetReference());
  // The tags differ in everything set above but not in the reference, which was never changed on
  // the first tag and so is still that of a fresh one. That is why Clear makes them equal again.
  EXPECT_FALSE(tag->IsEqual(other));
  tag->Clear();
  EXPECT_TRUE(tag->IsEqual(other));
  EXPECT_EQ(tag->GetLinkCount(), 0);
  EXPECT_EQ(other->Release(), 0);
  EXPECT_EQ(tag->Release(), 0);
}

KV_CALLER_SIDE void UpdateTagAnswersInItsSlotOrder() {
  kvlib::CQNC2UpdateTag* made = nullptr;
  kvlib::QNC2UpdateTagCreate(made);
  auto* u = reinterpret_cast<IUpdateTag*>(made);
  kvlib::CQNC2UpdateTag* otherMade = nullptr;
  kvlib::QNC2UpdateTagCreate(otherMade);
  auto* other = reinterpret_cast<IUpdateTag*>(otherMade);
  IText* text = Text("x");
  u->SetUpdateText(*text);
  // Released before it is read back, as with the texts of the tag.
  text->Release();
  u->SetUpdateDate(45000.5);
  u->SetUpdateTime1(1.25);
  u->SetUpdateTime2(2.25);
  EXPECT_EQ(Read(u->GetUpdateText()), "x");
  EXPECT_EQ(u->GetUpdateDate(), 45000.5);
  EXPECT_EQ(u->GetUpdateTime1(), 1.25);
  EXPECT_EQ(u->GetUpdateTime2(), 2.25);
  // Written as content plus object: the text "x" set above and the object itself. Another text
  // changes the first part.
  EXPECT_EQ(u->GetMemorySize(true), 2 + 56);
  EXPECT_FALSE(u->IsEqual(other));
  u->Clear();
  EXPECT_TRUE(u->IsEqual(other));
  EXPECT_EQ(other->Release(), 0);
  EXPECT_EQ(u->Release(), 0);
}

// The bodies are functions of their own because the attribute has to stand on a function
// definition, and TEST writes that definition itself.
TEST(ChartObjectSlots, BoundsAnswerInTheirSlotOrder) { BoundsAnswerInTheirSlotOrder(); }
TEST(ChartObjectSlots, ErrorsAnswerInTheirSlotOrder) { ErrorsAnswerInTheirSlotOrder(); }
TEST(ChartObjectSlots, TagAnswersInItsSlotOrder) { TagAnswersInItsSlotOrder(); }
TEST(ChartObjectSlots, UpdateTagAnswersInItsSlotOrder) { UpdateTagAnswersInItsSlotOrder(); }

}  // namespace
