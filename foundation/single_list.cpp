#include "foundation/single_list.h"

#include <cmath>
#include <cstring>

#include "platform/core/filer.h"
#include "platform/core/numbers.h"

KV_IMPLEMENT_CLASS(TSingleList, TDynamicList)

HRESULT TSingleList::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IID_ISingleList) {
    *Obj = static_cast<ISingleList*>(this);
    AddRef();
    return S_OK;
  }
  return TDynamicList::QueryInterface(IID, Obj);
}

int32_t TSingleList::Compare(const void* Item1, const void* Item2) {
  return CompareNumbers<float>(Item1, Item2);
}

void TSingleList::ReadItem(TReader& Reader, void* Item) {
  float value = Reader.ReadSingle();
  std::memcpy(Item, &value, sizeof value);
}

void TSingleList::WriteItem(TWriter& Writer, const void* Item) {
  float value;
  std::memcpy(&value, Item, sizeof value);
  Writer.WriteSingle(value);
}

void TSingleList::CheckRange(int32_t Start, int32_t ACount) const {
  if (Start < 0 || ACount < 0 || Start > Count() - ACount) throw EListError(RtlConsts::SListIndexError, Start);
}

namespace {

// The first extreme of key(v[i]) over Start..Start+Count-1: Better is strict,
// so of equal values the first is kept. An empty range answers Index -1 and
// leaves Value.
template <class Key, class Better>
void FindExtreme(const float* v, int32_t Start, int32_t Count, Key key, Better better, float& Value,
                 int32_t& Index) {
  if (Count == 0) {
    Index = -1;
    return;
  }
  Index = Start;
  Value = key(v[Start]);
  for (int32_t i = Start + 1; i < Start + Count; ++i)
    if (better(key(v[i]), Value)) {
      Value = key(v[i]);
      Index = i;
    }
}

float Itself(float x) { return x; }
float Magnitude(float x) { return std::fabs(x); }
bool Below(float a, float b) { return a < b; }
bool Above(float a, float b) { return a > b; }

}  // namespace

void TSingleList::Min(int32_t Start, int32_t ACount, float& Value, int32_t& Index) {
  CheckRange(Start, ACount);
  FindExtreme(Values(), Start, ACount, Itself, Below, Value, Index);
}

void TSingleList::Max(int32_t Start, int32_t ACount, float& Value, int32_t& Index) {
  CheckRange(Start, ACount);
  FindExtreme(Values(), Start, ACount, Itself, Above, Value, Index);
}

void TSingleList::MaxAbs(int32_t Start, int32_t ACount, float& Value, int32_t& Index) {
  CheckRange(Start, ACount);
  FindExtreme(Values(), Start, ACount, Magnitude, Above, Value, Index);
}

void TSingleList::Mean(int32_t Start, int32_t ACount, float& Value) {
  CheckRange(Start, ACount);
  if (ACount == 0) throw EInvalidOp(RtlConsts::SInvalidOp);
  const float* v = Values();
  Extended sum = 0;
  for (int32_t i = Start; i < Start + ACount; ++i) sum += v[i];
  Value = static_cast<float>(sum / ACount);
}

void TSingleList::Statistics(int32_t Start, int32_t ACount, bool WithDeviation, int32_t& MinIndex,
                             int32_t& MaxIndex, float& MinValue, float& MaxValue, float& MeanValue,
                             float& Deviation) {
  CheckRange(Start, ACount);
  if (ACount == 0) throw EInvalidOp(RtlConsts::SInvalidOp);
  const float* v = Values();
  MinIndex = MaxIndex = Start;
  MinValue = MaxValue = v[Start];
  Extended sum = v[Start];
  for (int32_t i = Start + 1; i < Start + ACount; ++i) {
    if (v[i] < MinValue) {
      MinValue = v[i];
      MinIndex = i;
    }
    if (v[i] > MaxValue) {
      MaxValue = v[i];
      MaxIndex = i;
    }
    sum += v[i];
  }
  MeanValue = static_cast<float>(sum / ACount);
  if (!WithDeviation) return;
  Deviation = 0;
  if (static_cast<Extended>(MaxValue) - MinValue > 0) {
    // Accumulated in single precision, each term rounded when added.
    float squares = 0;
    for (int32_t i = Start; i < Start + ACount; ++i) {
      Extended d = static_cast<Extended>(v[i]) - MeanValue;
      squares = static_cast<float>(squares + d * d);
    }
    Deviation = static_cast<float>(std::sqrt(static_cast<Extended>(squares) / ACount));
  }
}

void TSingleList::Scale(float Factor) {
  float* v = Values();
  for (int32_t i = 0; i < Count(); ++i) v[i] = static_cast<float>(static_cast<Extended>(v[i]) * Factor);
}

namespace {

// Pixel offsets are rounded to nearest, ties to even; values beyond the
// 32-bit pixel range (huge spans, infinite values) are clamped and NaN
// counts as 0 so that degenerate data still draws without overflow.
int64_t RoundOffset(Extended offset) {
  if (std::isnan(offset)) return 0;
  constexpr Extended kLimit = 4294967296.0L;
  if (offset > kLimit) return static_cast<int64_t>(kLimit);
  if (offset < -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(offset));
}

int32_t ClampPixel(int64_t p) { return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p); }

// base + round(offset): the offset alone is rounded.
int32_t Pixel(int64_t base, Extended offset) { return ClampPixel(base + RoundOffset(offset)); }
// round(base + offset): rounded as a whole, which differs from Pixel at
// ties (round(1 + 0.5) = 2, 1 + round(0.5) = 1).
int32_t PixelAt(int64_t base, Extended offset) { return ClampPixel(RoundOffset(base + offset)); }

// What DrawGraph and DrawBars share: the checked and clamped range, the
// step between drawn items and the two scales.
struct TGraphLayout {
  int64_t First, Last, Step;
  // First as given, before clamping: x positions are measured from it.
  int64_t Origin;
  Extended HScale, VScale;
  bool Flat;  // MaxValue = MinValue: one middle line

  // False when nothing is to be drawn.
  bool Set(int32_t Count, const TGraphRect& R, int32_t AFirst, int32_t ALast, float MinValue, float MaxValue) {
    if (!(AFirst < Count && ALast >= 0 && R.Right > R.Left && R.Bottom > R.Top)) return false;
    Origin = AFirst;
    First = AFirst < 0 ? 0 : AFirst;
    Last = ALast > Count - 1 ? Count - 1 : ALast;
    const int64_t width = static_cast<int64_t>(R.Right) - R.Left;
    Step = (Last - First) / (width * 5);
    if (Step < 1) Step = 1;
    const int64_t span = static_cast<int64_t>(ALast) - AFirst;
    HScale = span != 0 ? static_cast<Extended>(width) / span : 0;
    Flat = MaxValue == MinValue;
    VScale = Flat ? 0 : (static_cast<Extended>(R.Bottom) - R.Top) / (static_cast<Extended>(MaxValue) - MinValue);
    return true;
  }
  int32_t X(const TGraphRect& R, int64_t i) const { return Pixel(R.Left, static_cast<Extended>(i - Origin) * HScale); }
  int32_t Y(const TGraphRect& R, float MaxValue, float value) const {
    return Pixel(R.Top, (static_cast<Extended>(MaxValue) - value) * VScale);
  }
};

void DrawMiddleLine(TGraphCanvas& Canvas, const TGraphRect& R) {
  const int32_t y = static_cast<int32_t>((static_cast<int64_t>(R.Top) + R.Bottom) / 2);
  Canvas.MoveTo(R.Left, y);
  Canvas.LineTo(R.Right, y);
}

// What both drawings do first: lay out the range and set the pen, or draw
// the flat middle line. False when the drawing is already complete.
bool StartDrawing(TGraphLayout& g, TGraphCanvas& Canvas, int32_t Count, const TGraphRect& Rect, int32_t First,
                  int32_t Last, float MinValue, float MaxValue, uint32_t Color, int32_t Width) {
  if (!g.Set(Count, Rect, First, Last, MinValue, MaxValue)) return false;
  Canvas.SetPen(Color, Width);
  if (!g.Flat) return true;
  DrawMiddleLine(Canvas, Rect);
  return false;
}

}  // namespace

void TSingleList::DrawGraph(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last,
                            float MinValue, float MaxValue, uint32_t Color, int32_t Width) {
  TGraphLayout g;
  if (!StartDrawing(g, Canvas, Count(), Rect, First, Last, MinValue, MaxValue, Color, Width)) return;
  const float* v = Values();
  Canvas.MoveTo(g.X(Rect, g.First), g.Y(Rect, MaxValue, v[g.First]));
  for (int64_t i = g.First + 1; i <= g.Last; i += g.Step) Canvas.LineTo(g.X(Rect, i), g.Y(Rect, MaxValue, v[i]));
}

void TSingleList::DrawBars(TGraphCanvas& Canvas, const TGraphRect& Rect, int32_t First, int32_t Last,
                           float MinValue, float MaxValue, uint32_t Color, int32_t Width) {
  TGraphLayout g;
  if (!StartDrawing(g, Canvas, Count(), Rect, First, Last, MinValue, MaxValue, Color, Width)) return;
  const float* v = Values();
  const Extended half = g.HScale / 2;
  int32_t xPrev = g.X(Rect, g.First);
  const int32_t y0 = g.Y(Rect, MaxValue, v[g.First]);
  Canvas.MoveTo(xPrev, y0);
  Canvas.LineTo(PixelAt(xPrev, half), y0);
  Canvas.LineTo(PixelAt(xPrev, half), Rect.Bottom);
  for (int64_t i = g.First + 1; i <= g.Last; i += g.Step) {
    const int32_t x = g.X(Rect, i);
    const int32_t y = g.Y(Rect, MaxValue, v[i]);
    Canvas.LineTo(PixelAt(xPrev, half), y);
    Canvas.LineTo(PixelAt(x, half), y);
    Canvas.LineTo(PixelAt(x, half), Rect.Bottom);
    xPrev = x;
  }
}
