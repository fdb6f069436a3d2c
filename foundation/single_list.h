// TSingleList: a TDynamicList of 32-bit floats with statistics over a range
// of items and drawing of the values as a line graph or as bars.
//
// Ranges are given as (Start, Count) and must lie inside the list
// (EListError "List index out of bounds (Start)" otherwise); the indices
// answered are indices in the whole list. Extremes keep the first of equal
// values. Sums run in extended precision and are rounded once to single
// when stored.
#pragma once

#include <cstdint>

#include "foundation/dynamic_list.h"
#include "foundation/graph_canvas.h"

// {6F1D2A91-3C47-4B8E-A5D2-91C7E04B3F16}
inline constexpr TGUID IID_ISingleList = {0x6F1D2A91, 0x3C47, 0x4B8E,
                                          {0xA5, 0xD2, 0x91, 0xC7, 0xE0, 0x4B, 0x3F, 0x16}};

class ISingleList : public virtual IDynamicList {
 public:
  // The items First..Last as a polyline in Rect, MaxValue at the top and
  // MinValue at the bottom, at most about five items a pixel.
  virtual void DrawGraph(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last, float MinValue,
                         float MaxValue, uint32_t Color, int32_t Width) = 0;
  // The same items as a bar outline down to Rect.Bottom.
  virtual void DrawBars(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last, float MinValue,
                        float MaxValue, uint32_t Color, int32_t Width) = 0;
  // The largest absolute value (Value >= 0) and its index.
  virtual void MaxAbs(int32_t Start, int32_t Count, float& Value, int32_t& Index) = 0;
  virtual float GetItem(int32_t Index) = 0;
  virtual void Max(int32_t Start, int32_t Count, float& Value, int32_t& Index) = 0;
  virtual void Mean(int32_t Start, int32_t Count, float& Value) = 0;
  virtual void Min(int32_t Start, int32_t Count, float& Value, int32_t& Index) = 0;
  // Minimum, maximum and mean in one pass; with WithDeviation also the
  // population standard deviation (0 when all values are equal); without
  // it Deviation is left unchanged.
  virtual void Statistics(int32_t Start, int32_t Count, bool WithDeviation, int32_t& MinIndex, int32_t& MaxIndex,
                          float& Min, float& Max, float& Mean, float& Deviation) = 0;
  // Multiplies every item by Factor.
  virtual void Scale(float Factor) = 0;
  virtual void SetItem(int32_t Index, float Value) = 0;

 protected:
  ~ISingleList() = default;
};

class TSingleList : public TDynamicList, public ISingleList {
  KV_CLASS(TSingleList, TDynamicList)
 public:
  TSingleList() : TDynamicList(sizeof(float), false) {}

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t Compare(const void* Item1, const void* Item2) override;

  // Nothing is drawn unless First < Count, Last >= 0 and Rect is not
  // empty. A range of one item (First = Last) puts its point at Left.
  // Equal MinValue and MaxValue draw one horizontal line across the middle.
  void DrawGraph(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last, float MinValue,
                 float MaxValue, uint32_t Color, int32_t Width) override;
  void DrawBars(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last, float MinValue,
                float MaxValue, uint32_t Color, int32_t Width) override;
  // An empty range (Count 0) answers Index -1 and leaves Value.
  void MaxAbs(int32_t Start, int32_t Count, float& Value, int32_t& Index) override;
  void Max(int32_t Start, int32_t Count, float& Value, int32_t& Index) override;
  void Min(int32_t Start, int32_t Count, float& Value, int32_t& Index) override;
  // An empty range raises EInvalidOp (the mean of nothing is 0 / 0).
  void Mean(int32_t Start, int32_t Count, float& Value) override;
  void Statistics(int32_t Start, int32_t Count, bool WithDeviation, int32_t& MinIndex, int32_t& MaxIndex,
                  float& Min, float& Max, float& Mean, float& Deviation) override;
  void Scale(float Factor) override;
  float GetItem(int32_t Index) override { return Values()[Index]; }
  void SetItem(int32_t Index, float Value) override { Values()[Index] = Value; }

  // Typed forms of Add, Insert and IndexOf.
  int32_t AddValue(float Value) { return Add(&Value); }
  void InsertValue(int32_t Index, float Value) { Insert(Index, &Value); }
  int32_t IndexOfValue(float Value) { return IndexOf(&Value); }
  // The items as an array of Count() floats; valid until the capacity
  // changes.
  float* Values() const noexcept { return reinterpret_cast<float*>(Items()); }
  float operator[](int32_t Index) const noexcept { return Values()[Index]; }

 protected:
  void ReadItem(TReader& Reader, void* Item) override;
  void WriteItem(TWriter& Writer, const void* Item) override;

 private:
  // Raises EListError unless Start..Start+Count-1 lies in the list.
  void CheckRange(int32_t Start, int32_t Count) const;
};
