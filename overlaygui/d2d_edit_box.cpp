/*
 * Edits a string of bytes through three shared pieces of state: the caret, a selection range and
 * the first character shown. Key and mouse handlers let the panel act first, then change that
 * state and invalidate the control. A typed character takes two steps: KeyDown removes a selection
 * it replaces, then KeyPress inserts the byte at the caret. The selection is kept with its start
 * at or before its end, and both within the text, because erasing relies on it. UpdateVertices
 * turns the state into quads that Paint draws, so it has to run before Paint.
 */
#include "overlaygui/d2d_edit_box.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/direct3d.h"
#include "foundation/format_settings.h"
#include "overlaygui/d2d_border_paint.h"

KV_IMPLEMENT_CLASS(TD2DEditBox, TD2DPanel)

using namespace KvD2DUtils;

namespace {
constexpr uint16_t VkBack = 8, VkSpace = 32, VkEnd = 35, VkHome = 36, VkLeft = 37, VkRight = 39, VkDelete = 46;

// Bytes that type a character: printable ASCII and the upper half of
// Windows-1252 without its five undefined codes.
bool TypesCharacter(uint8_t C) {
  // 127 passes neither this test nor the next one, so the delete character is refused along with
  // the control codes below 32.
  if (C >= 32 && C <= 126) return true;
  if (C < 128) return false;
  return C != 0x81 && C != 0x8D && C != 0x8F && C != 0x90 && C != 0x9D;
}

// Key codes that replace a selection: those of the character keys.
bool ReplacesSelection(uint16_t K) {
  // The arrows, Home and End (35 to 39) lie outside these ranges, so moving the caret erases
  // nothing.
  return K == VkDelete || K == VkBack || K == VkSpace || (K >= 48 && K <= 126) || (K >= 128 && K <= 255);
}
}  // namespace

TD2DEditBox::TD2DEditBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DPanel(Direct3D, DirectInput, DirectSound) {
  // Without coDblClicks the desktop delivers a double click as a second ordinary press, and the
  // word selection in DblClick would not be reached.
  FControlOptions |= coDblClicks | coFocusable | coTextInput;
  SetTabStop(true);
  SetMargins({1, 1, 1, 1});
  SetColor(0xFFFFFFFFu);
}

TD2DEditBox::~TD2DEditBox() { DestroyTree(); }

// Overwrites the colours the members start with. A style left at its own defaults sets them to 0,
// so the caller has to fill them in.
void TD2DEditBox::ApplyStyle(const TEditBoxStyle& S) {
  TD2DPanel::ApplyStyle(S.Panel);
  TextColor = S.TextColor;
  DisabledTextColor = S.DisabledTextColor;
  SelectionColor = S.SelectionColor;
  SetFontName(S.FontName);
  SetCursor(S.Cursor);
  Invalidate();
}

// ---- text

int32_t TD2DEditBox::TextWidth(int32_t From, int32_t Count) const {
  const ID2DFont* f = Font();
  const auto len = int32_t(FText.size());
  // This check also protects substr, which throws for a start past the end. Without a font all
  // widths are 0.
  if (!f || Count <= 0 || From >= len) return 0;
  From = std::max(0, From);
  int32_t w = 0, h = 0;
  f->MeasureText(std::string_view(FText).substr(size_t(From), size_t(std::min(Count, len - From))), false, w, h);
  return w;
}

void TD2DEditBox::SetText(const std::string& Value) {
  FText = Value;
  FCaretPos = int32_t(FText.size());
  // A selection or a first shown character past the new end would index
  // past the text at the next key.
  FSelStart = FSelEnd = FCaretPos;
  FFirstVisible = std::min(FFirstVisible, FCaretPos);
  Invalidate();
}

void TD2DEditBox::SetValue(float V) {
  SetText(FloatToStrF(Extended(V), ffFixed, 7, Decimals, LocaleFormatSettings()));
}

float TD2DEditBox::GetValue() {
  Extended v = 0;
  if (TryStrToFloat(FText, v, LocaleFormatSettings())) return float(v);
  SetValue(DefaultValue);
  if (TryStrToFloat(FText, v, LocaleFormatSettings())) return float(v);
  return DefaultValue;
}

void TD2DEditBox::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  Invalidate();
}

// Needs the start at or before the end; the other way round, the length would turn into a huge
// unsigned number.
void TD2DEditBox::DeleteSelection() {
  FText.erase(size_t(FSelStart), size_t(FSelEnd - FSelStart));
  FCaretPos = FSelEnd = FSelStart;
}

void TD2DEditBox::ScrollToCaret() {
  const int32_t iw = InnerWidth();
  // True when the caret is at or left of the first character shown. The view then starts up to
  // four characters before it: a caret at 10 gives 6, a caret at 2 gives 0.
  if (FCaretPos - 1 < FFirstVisible) {
    FFirstVisible = std::max(0, FCaretPos - 4);
    return;
  }
  if (TextWidth(FFirstVisible, FCaretPos - FFirstVisible) <= iw) return;
  // Jump by 4, then one character at a time while the caret is still out
  // of the box. Start the single steps from the first character that the
  // per-character widths say may fit, so a jump over a long text (End)
  // measures only what shows; the loop stops at the caret whatever the
  // width (a box narrower than its margins shows no character).
  int32_t fit = FCaretPos, sum = 0;
  if (const ID2DFont* f = Font())
    while (fit > FFirstVisible) {
      int32_t w = 0, h = 0;
      f->MeasureText(std::string_view(&FText[size_t(fit - 1)], 1), false, w, h);
      if (sum + w > iw) break;
      sum += w;
      --fit;
    }
  // With 10-pixel characters, an inner width of 95, the caret at 100 and the view at 0, fit stops
  // at 91. The view starts at 90, where ten characters need 100 pixels, and the loop below moves
  // it to 91.
  FFirstVisible = std::min(FCaretPos, std::max(FFirstVisible + 4, fit - 1));
  while (FFirstVisible < FCaretPos && TextWidth(FFirstVisible, FCaretPos - FFirstVisible) > iw) ++FFirstVisible;
}

// ---- keys

void TD2DEditBox::KeyDown(uint16_t& Key, uint8_t Shift) {
  TD2DPanel::KeyDown(Key, Shift);
  if (FReadOnly || !FEnabled) return;
  // Kept because Key is set to 0 once it has been used, while the selection step further down
  // still has to know which key it was.
  const uint16_t pressed = Key;
  const int32_t oldCaret = FCaretPos;
  const auto len = [this] { return int32_t(FText.size()); };
  if (HasSelection() && ReplacesSelection(Key)) {
    DeleteSelection();
    // Clearing the key keeps Delete or Backspace from also erasing a character next to the removed
    // selection.
    Key = 0;
  }
  // Moves by words. In "ab cd " Ctrl+Left from 6 passes the space and then the word, ending at 3;
  // Ctrl+Right from 0 passes the word and then the space, also ending at 3.
  if (Shift & ssCtrl) {
    if (Key == VkLeft) {
      while (FCaretPos > 0 && FText[size_t(FCaretPos - 1)] == ' ') --FCaretPos;
      while (FCaretPos > 0 && FText[size_t(FCaretPos - 1)] != ' ') --FCaretPos;
    } else if (Key == VkRight) {
      while (FCaretPos < len() && FText[size_t(FCaretPos)] != ' ') ++FCaretPos;
      while (FCaretPos < len() && FText[size_t(FCaretPos)] == ' ') ++FCaretPos;
    }
  } else {
    switch (Key) {
      case VkLeft: FCaretPos = std::max(0, FCaretPos - 1), Key = 0; break;
      case VkRight: FCaretPos = std::min(FCaretPos + 1, len()), Key = 0; break;
      case VkDelete:
        if (FCaretPos < len()) FText.erase(size_t(FCaretPos), 1);
        FCaretPos = std::min(FCaretPos, len());
        Key = 0;
        break;
      case VkBack:
        if (FCaretPos > 0) FText.erase(size_t(--FCaretPos), 1);
        Key = 0;
        break;
      case VkEnd: FCaretPos = len(), Key = 0; break;
      case VkHome: FCaretPos = 0, Key = 0; break;
      default: break;
    }
  }
  const bool extends = pressed == VkEnd || pressed == VkHome || pressed == VkLeft || pressed == VkRight;
  if ((Shift & ssShift) && extends) {
    // The end of the selection where the caret was moves with it; the other stays. From 3 with
    // nothing selected, Shift+Right makes the start 4 and the end 3, which the swap turns into 3
    // to 4. The next one moves the end to 5.
    if (oldCaret == FSelStart)
      FSelStart = FCaretPos;
    else
      FSelEnd = FCaretPos;
    if (FSelEnd < FSelStart) std::swap(FSelStart, FSelEnd);
  } else {
    FSelStart = FSelEnd = FCaretPos;
  }
  ScrollToCaret();
  Invalidate();
}

void TD2DEditBox::KeyPress(char& Key) {
  TD2DPanel::KeyPress(Key);
  // The cast matters where char is signed: a byte from 128 up would otherwise be negative.
  // Backspace is refused here, since KeyDown has already handled it.
  if (FReadOnly || !FEnabled || !TypesCharacter(uint8_t(Key))) return;
  FText.insert(size_t(FCaretPos), 1, Key);
  ++FCaretPos;
  FSelStart = FSelEnd = FCaretPos;
  Key = 0;
  const int32_t iw = InnerWidth();
  while (FFirstVisible < FCaretPos && TextWidth(FFirstVisible, FCaretPos - FFirstVisible) > iw) ++FFirstVisible;
  Invalidate();
}

// ---- mouse

int32_t TD2DEditBox::CaretAt(int32_t X) const {
  const ID2DFont* f = Font();
  const auto len = int32_t(FText.size());
  if (!f) return len;
  int32_t sum = 0;
  for (int32_t i = std::max(0, FFirstVisible); i < len; ++i) {
    int32_t w = 0, h = 0;
    f->MeasureText(std::string_view(&FText[size_t(i)], 1), false, w, h);
    if (FMarginLeft + sum + w / 2 > X) return i;
    sum += w;
  }
  return len;
}

void TD2DEditBox::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DPanel::MouseDown(Button, Shift, X, Y);
  if (!FEnabled) return;
  FCaretPos = CaretAt(X);
  FSelStart = FSelEnd = FCaretPos;
  Invalidate();
}

// Dragging moves the selection end at the old caret, as Shift with an arrow does. Pressed at 5 and
// dragged to 2, it selects 2 to 5; dragged on to 7, it selects 5 to 7. Read-only text can be
// selected too.
void TD2DEditBox::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  TD2DPanel::MouseMove(Shift, X, Y);
  if (!FEnabled || !FLeftDown) return;
  const int32_t old = FCaretPos;
  FCaretPos = CaretAt(X);
  if (old == FSelStart)
    FSelStart = FCaretPos;
  else
    FSelEnd = FCaretPos;
  if (FSelEnd < FSelStart) std::swap(FSelStart, FSelEnd);
  Invalidate();
}

// Starts from where the click left the selection and goes back over spaces to the word before
// them: in "ab  cd", position 3 selects 0 to 2. If only spaces lie before it, the first word is
// taken. A text of spaces alone gives an empty selection at its end.
void TD2DEditBox::DblClick() {
  TD2DPanel::DblClick();
  if (!FEnabled) return;
  const auto len = int32_t(FText.size());
  const auto space = [this](int32_t i) { return FText[size_t(i)] == ' '; };
  int32_t s = std::clamp(FSelStart, 0, len);
  while (s > 0 && space(s - 1)) --s;
  if (s == 0)
    while (s < len && space(s)) ++s;
  int32_t e = s;
  while (s > 0 && !space(s - 1)) --s;
  while (e < len && !space(e)) ++e;
  FSelStart = s;
  FSelEnd = e;
  // The caret goes to the end of the text, not of the word. A character typed next still replaces
  // the word, because DeleteSelection puts the caret at its start.
  FCaretPos = len;
  Invalidate();
}

bool TD2DEditBox::SetFocused(bool Value) {
  // Read before the panel changes the focus. OnExit needs it to fire only on a real loss, not when
  // a box without focus is told to give it up or when the change is refused.
  const bool was = Focused();
  const bool ok = TD2DPanel::SetFocused(Value);
  if (ok && was != Focused()) Invalidate();
  if (ok && was && !Value && OnExit) OnExit(this);
  return ok;
}

// ---- drawing

void TD2DEditBox::UpdateVertices(int32_t X, int32_t Y) {
  TD2DPanel::UpdateVertices(X, Y);
  const auto h = float(FHeight - FMarginTop - FMarginBottom);
  const auto top = float(Y + FMarginTop);
  // Each quad takes six vertices, so the two fill FCaretVertices exactly; the returned pointer is
  // where the selection quad begins.
  TD2DVertex* v = BuildQuadTriangles(
      FCaretVertices, float(X + FMarginLeft + TextWidth(FFirstVisible, FCaretPos - FFirstVisible)), top, 1, h,
      0xFF000000u);
  BuildQuadTriangles(v, float(X + FMarginLeft + TextWidth(FFirstVisible, FSelStart - FFirstVisible)), top,
                     float(TextWidth(FSelStart, FSelEnd - FSelStart)), h, SelectionColor);
}

void TD2DEditBox::Paint(int32_t X, int32_t Y) {
  TD2DPanel::Paint(X, Y);
  TDirect3D* d3d = Direct3D();
  if (!FReadOnly && Focused() && d3d) {
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    // Two triangles are the caret alone, four add the selection. They are drawn before the text so
    // that the characters stay readable on the band.
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, HasSelection() ? 4 : 2, FCaretVertices);
  }
  if (ID2DFont* f = Font()) {
    // Only the characters that reach into the box: the viewport would clip
    // the rest anyway, and a long text would otherwise cost every frame.
    const auto len = int32_t(FText.size());
    const int32_t from = std::min(std::max(0, FFirstVisible), len);
    int32_t to = from, sum = 0;
    // The sum is tested before the next character is added, so one that crosses the right edge is
    // still drawn in part: at width 100 and 30 pixels each, four characters are taken.
    while (to < len && sum <= FWidth) {
      int32_t w = 0, h = 0;
      f->MeasureText(std::string_view(&FText[size_t(to)], 1), false, w, h);
      sum += w;
      ++to;
    }
    const double y = std::nearbyint(FHeight / 2.0 - f->GetLineHeight() / 2.0);
    f->DrawText(FEnabled ? TextColor : DisabledTextColor, std::string_view(FText).substr(size_t(from), size_t(to - from)),
                float(X + FMarginLeft + 1), float(Y + y - 1), false);
  }
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
}

// Parent must not be null, as the devices are taken from it. The box joins the parent only after
// its bounds and style are set.
void CreateD2DEditBox(TD2DEditBox*& EditBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                      int32_t Height, const TEditBoxStyle& Style) {
  EditBox = new TD2DEditBox(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  EditBox->SetBounds(X, Y, Width, Height);
  EditBox->ApplyStyle(Style);
  EditBox->SetParent(Parent);
}
