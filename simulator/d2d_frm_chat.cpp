#include "simulator/d2d_frm_chat.h"

#include <algorithm>

#include "engine3d/device/d2d_quads.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_edit_box.h"
#include "engine3d/device/d2d_fonts.h"

KV_IMPLEMENT_CLASS(TD2DFormChat, TD2DForm)

namespace {

// The edit line's strip at the top and the text's start below it, pixels.
constexpr int32_t kEditStrip = 25, kTextTop = 30, kTextLeft = 5;
// Window width less this is the room of a line, pixels.
constexpr int32_t kLineMargin = 10;
constexpr int32_t kMinWidth = 64, kMinHeight = 30, kRaisedHeight = 64;
constexpr uint16_t kEnter = 13;
// The text cursor of the window layer.
constexpr int16_t kIBeamCursor = -4;

}  // namespace

TD2DFormChat::TD2DFormChat(TD2DDesktop* Desktop)
    : TD2DForm(Desktop->Direct3D(), Desktop->DirectInput(), Desktop->DirectSound()) {
  // The edit line takes the focus and the keys, the window does not.
  SetControlOptions(uint8_t(ControlOptions() & ~(coFocusable | coTextInput)));
  SetFormOptions(0);
  CloseAction = caFree;
  SetColor(0x80FFFFFFu);
  SetBounds(10, 10, 300, 20);
  FEditBox = new TD2DEditBox(Direct3D(), DirectInput(), DirectSound());
  FEditBox->SetBounds(5, 5, Width() - 10, 20);
  FEditBox->SetColor(0xA0FFFFFFu);
  FEditBox->TextColor = 0xFF000000u;
  FEditBox->SetParent(this);
  FEditBox->SetVisible(false);
  FEditBox->SetCursor(kIBeamCursor);
  FEditBox->OnKeyDown = [this](TD2DControl* Sender, uint16_t& Key, uint8_t Shift) { EditKeyDown(Sender, Key, Shift); };
  // Empty and not typing: nothing to show yet.
  SetVisible(false);
}

TD2DFormChat::~TD2DFormChat() { DestroyTree(); }

int32_t TD2DFormChat::LineHeight() const {
  const ID2DFont* font = Font();
  return font ? font->GetLineHeight() + font->GetLineGap() + font->GetRowGap() : 0;
}

int32_t TD2DFormChat::TextWidth(const std::string& Text) const {
  int32_t w = 0, h = 0;
  if (const ID2DFont* font = Font(); font && !Text.empty()) font->MeasureText(Text, false, w, h);
  return w;
}

std::vector<std::string> TD2DFormChat::CutLines(const std::string& Text, int32_t P, int32_t Indent) const {
  // A line is the longest start of the rest that ends with a blank and
  // fits, or the whole rest when it fits. Cutting forward word by word
  // keeps this linear: the width of a start is the sum of its words'
  // widths, and only the chosen line is measured whole, since a font's
  // first glyph may overhang and make the sum differ by a pixel or two.
  const int32_t room = Width() - kLineMargin;
  auto fits = [&](int32_t W) { return P + W + Indent <= room; };
  // Words with their trailing blanks: [start, end) and width.
  struct TWord {
    size_t End;
    int32_t Width;
  };
  std::vector<TWord> words;
  for (size_t at = 0; at < Text.size();) {
    size_t end = Text.find(' ', at);
    end = end == std::string::npos ? Text.size() : end + 1;
    words.push_back({end, TextWidth(Text.substr(at, end - at))});
    at = end;
  }
  std::vector<std::string> lines;
  size_t first = 0;
  size_t start = 0;
  while (first < words.size()) {
    // The longest run of whole words that fits by the sum.
    size_t last = first;
    int32_t sum = 0;
    while (last < words.size() && fits(sum + words[last].Width)) sum += words[last++].Width;
    // The run ends with a blank unless it takes the rest of the text.
    auto endsWithBlank = [&](size_t k) { return Text[words[k].End - 1] == ' '; };
    while (last > first && last < words.size() && !endsWithBlank(last - 1)) --last;
    // Checked whole; a start that does not fit gives way word by word.
    while (last > first && !fits(TextWidth(Text.substr(start, words[last - 1].End - start)))) --last;
    // Not even the first word fits: it forms a line of its own.
    if (last == first) last = first + 1;
    const size_t end = words[last - 1].End;
    lines.push_back(Text.substr(start, end - start));
    start = end;
    first = last;
  }
  return lines;
}

void TD2DFormChat::AddMessage(const std::string& Prefix, const std::string& Text, uint32_t Colour, int32_t Indent) {
  auto entry = std::make_unique<TChatWindowEntry>();
  entry->TimeLeft = Lifetime;
  entry->Prefix = Prefix;
  entry->Lines = CutLines(Text, TextWidth(Prefix), Indent);
  entry->Colour = Colour;
  entry->Indent = Indent;
  FMessages.insert(FMessages.begin(), std::move(entry));
  SetVisible(true);
  UpdateHeight();
}

void TD2DFormChat::SetTyping(bool Value) {
  if (Value == FTyping) return;
  FTyping = Value;
  if (Value) SetVisible(true);
  UpdateHeight();
  if (Value) {
    FEditBox->SetVisible(true);
    if (FDesktop) FDesktop->FocusControl(FEditBox);
  } else {
    FEditBox->SetVisible(false);
    if (FDesktop && FDesktop->FocusedControl() == FEditBox) FDesktop->FocusControl(nullptr);
  }
}

void TD2DFormChat::UpdateHeight() {
  size_t lines = 0;
  for (const auto& m : FMessages) lines += m->Lines.size();
  SetHeight(LineHeight() * int32_t(lines) + 35);
}

void TD2DFormChat::EditKeyDown(TD2DControl*, uint16_t& Key, uint8_t) {
  if (Key != kEnter) return;
  // An empty line is sent as well: the session decides what it means.
  const std::string text = FEditBox->Text();
  if (OnSend) OnSend(this, text);
  SetTyping(false);
  FEditBox->SetText("");
}

void TD2DFormChat::Simulate(const TSimInfo& SimInfo) {
  TD2DForm::Simulate(SimInfo);
  // Oldest first; at the first that expires the walk stops for this step.
  for (size_t i = FMessages.size(); i-- > 0;) {
    FMessages[i]->TimeLeft -= SimInfo.RealDT;
    if (FMessages[i]->TimeLeft < 0) {
      FMessages.erase(FMessages.begin() + std::ptrdiff_t(i));
      UpdateHeight();
      break;
    }
  }
  if (FMessages.empty() && !FTyping && Visible()) SetVisible(false);
}

void TD2DFormChat::Paint(int32_t X, int32_t Y) {
  const int32_t lineHeight = LineHeight();
  if (TDirect3D* d3d = Direct3D()) {
    // The closed edit line's strip stays clear.
    const int32_t top = FTyping ? Y : Y + kEditStrip;
    KvD2DUtils::BuildQuadVertices(FQuad, float(X), float(top), float(Width()), float(Height()), Color1());
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FQuad);
  }
  ID2DFont* font = Font();
  if (!font) return;
  const int32_t x = X + kTextLeft;
  int32_t y = Y + kTextTop;
  for (size_t i = FMessages.size(); i-- > 0;) {
    const TChatWindowEntry& m = *FMessages[i];
    font->DrawText(m.Colour, m.Prefix, float(x + m.Indent), float(y), false);
    const int32_t p = TextWidth(m.Prefix);
    for (const std::string& line : m.Lines) {
      font->DrawText(m.Colour, line, float(x + p + m.Indent), float(y), false);
      y += lineHeight;
    }
  }
}

void TD2DFormChat::Resized() {
  TD2DForm::Resized();
  if (!FEditBox) return;
  FEditBox->SetBounds(5, 5, Width() - 10, 20);
  UpdateHeight();
}

void TD2DFormChat::ConstrainBounds(int32_t& Left, int32_t& Top, int32_t& AWidth, int32_t& AHeight) {
  AWidth = std::max(AWidth, kMinWidth);
  if (AHeight < kMinHeight) AHeight = kRaisedHeight;
  KeepInParent(Left, Top);
}

void TD2DFormChat::KeepInParent(int32_t& Left, int32_t& Top) {
  auto* parent = dynamic_cast<TD2DControl*>(Parent());
  if (!parent) return;
  Left = std::max(std::min(Left, parent->Width() - Width()), 0);
  Top = std::max(std::min(Top, parent->Height() - Height()), 0);
}

void TD2DFormChat::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DForm::MouseDown(Button, Shift, X, Y);
  // No caption: the whole window drags it.
  const uint8_t buttons = Shift & (ssLeft | ssRight | ssMiddle);
  if (!(FControlState & csSizing) && Button == mbLeft && buttons == ssLeft) BeginDrag();
}

void TD2DFormChat::SetActive(bool Value) {
  TD2DForm::SetActive(Value);
  if (!Value) SetTyping(false);
}
