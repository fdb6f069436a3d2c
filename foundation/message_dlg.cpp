/*
 * Turns button and dialog kinds into captions and modal results, and computes where a message box
 * and its parts stand on the screen. The layout is pure arithmetic: the caller supplies font size,
 * text size, screen size and button widths, and gets back rectangles. Button lookups share one
 * switch that yields null for an unknown kind; captions then come out empty, while the width cache
 * raises an exception. Sizes are settled first, because centring, mirroring and button positions
 * are all derived from the final client width.
 */
#include "foundation/message_dlg.h"

#include <algorithm>

#include "foundation/texts_kv.h"
#include "platform/core/exceptions.h"

namespace {
// Kinds count from 0 in an unsigned type, so the upper bound is enough: mbHelp (10) passes, 11
// does not.
bool IsButton(TMsgDlgBtn b) noexcept { return static_cast<int>(b) < MsgDlgBtnCount; }

const TLangText* ButtonTextOrNull(TMsgDlgBtn Button) {
  switch (Button) {
    case mbYes: return &KvStrings::ButtonYes;
    case mbNo: return &KvStrings::ButtonNo;
    case mbOK: return &KvStrings::ButtonOK;
    case mbCancel: return &KvStrings::ButtonCancel;
    case mbAbort: return &KvStrings::ButtonAbort;
    case mbRetry: return &KvStrings::ButtonRetry;
    case mbIgnore: return &KvStrings::ButtonIgnore;
    case mbAll: return &KvStrings::ButtonAll;
    case mbNoToAll: return &KvStrings::ButtonNoToAll;
    case mbYesToAll: return &KvStrings::ButtonYesToAll;
    case mbHelp: return &KvStrings::ButtonHelp;
  }
  return nullptr;
}
}  // namespace

std::string DlgTypeCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return LangText(KvStrings::CaptionWarning);
    case mtError: return LangText(KvStrings::CaptionError);
    case mtInformation: return LangText(KvStrings::CaptionInformation);
    case mtConfirmation: return LangText(KvStrings::CaptionConfirm);
    case mtCustom: break;
  }
  return std::string();
}

std::string ButtonCaption(TMsgDlgBtn Button) {
  const TLangText* t = ButtonTextOrNull(Button);
  return t ? LangText(*t) : std::string();
}

TModalResult ButtonModalResult(TMsgDlgBtn Button) {
  switch (Button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: break;
  }
  return mrNone;
}

// Falls through to mbRetry even for an empty set, so the result need not be a member of Buttons.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons Buttons) noexcept {
  if (Buttons.Contains(mbOK)) return mbOK;
  if (Buttons.Contains(mbYes)) return mbYes;
  return mbRetry;
}

// With OK as the only button this gives mbOK, which DefaultButtonOf gives too, so one button can
// answer both Enter and Escape.
TMsgDlgBtn CancelButtonOf(TMsgDlgButtons Buttons) noexcept {
  if (Buttons.Contains(mbCancel)) return mbCancel;
  if (Buttons.Contains(mbNo)) return mbNo;
  return mbOK;
}

const TLangText& TButtonWidthCache::ButtonText(TMsgDlgBtn Button) {
  const TLangText* t = ButtonTextOrNull(Button);
  if (!t) throw EInvalidArgument("TButtonWidthCache: Button %d does not exist.", static_cast<int>(Button));
  return *t;
}

// Width calls this before anything else, so a bad language or button is refused before a caption
// is looked up or measured.
int& TButtonWidthCache::Slot(TLanguage Language, TMsgDlgBtn Button) {
  if (Language < 1 || Language > LanguageCount)
    throw EInvalidArgument("TButtonWidthCache: Language %d does not exist.", static_cast<int>(Language));
  if (!IsButton(Button))
    throw EInvalidArgument("TButtonWidthCache: Button %d does not exist.", static_cast<int>(Button));
  // Languages count from 1 and buttons from 0: language 2 with mbCancel (3) lands in slot 1 * 11 +
  // 3 = 14.
  return FWidths[(Language - 1) * MsgDlgBtnCount + static_cast<int>(Button)];
}

int DialogUnitsToPixels(int Units, int Base, int Divisor) {
  if (Divisor <= 0) throw EInvalidArgument("DialogUnitsToPixels: Divisor must be positive.");
  // Widened before multiplying, since the product of two ints may not fit in an int.
  long long p = static_cast<long long>(Units) * Base;
  // Half away from zero, as the system's MulDiv rounds.
  long long r = p >= 0 ? (p + Divisor / 2) / Divisor : -((-p + Divisor / 2) / Divisor);
  return static_cast<int>(r);
}

TMessageLayout LayoutMessageForm(const TMessageLayoutInput& In) {
  // Every margin, gap and button size below is scaled from these two values, so zero or less would
  // collapse or invert the layout.
  if (In.AveCharWidth <= 0 || In.CharHeight <= 0)
    throw EInvalidArgument("LayoutMessageForm: The dialog font has no size.");
  auto dx = [&](int units) { return DialogUnitsToPixels(units, In.AveCharWidth, 4); };
  auto dy = [&](int units) { return DialogUnitsToPixels(units, In.CharHeight, 8); };
  const int hMargin = dx(8), vMargin = dy(8), hSpacing = dx(10), vSpacing = dy(10);
  const int buttonHeight = dy(14), buttonSpacing = dx(4);
  constexpr int iconSize = 32;

  // All buttons share one width: the widest caption in the set, but at least 50 units.
  int buttonWidth = dx(50);
  int count = 0;
  for (TMsgDlgBtn b : ButtonPlacementOrder)
    if (In.Buttons.Contains(b)) {
      ++count;
      buttonWidth = std::max(buttonWidth, In.ButtonWidths[static_cast<int>(b)]);
    }

  int iconTextWidth = In.TextWidth;
  int iconTextHeight = In.TextHeight;
  if (In.HasIcon) {
    iconTextWidth += iconSize + hSpacing;
    iconTextHeight = std::max(iconTextHeight, iconSize);
  }
  // Between count buttons lie count - 1 gaps; an empty set is treated apart, or it would give a
  // negative width.
  const int groupWidth = count > 0 ? buttonWidth * count + buttonSpacing * (count - 1) : 0;

  TMessageLayout L;
  L.ClientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
  L.ClientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
  // Negative when the form is larger than the screen.
  L.Left = (In.ScreenWidth - L.ClientWidth) / 2;
  L.Top = (In.ScreenHeight - L.ClientHeight) / 2;

  const int textLeft = In.HasIcon ? hMargin + iconSize + hSpacing : hMargin;
  if (In.HasIcon) L.Icon = {hMargin, vMargin, iconSize, iconSize};
  L.Text = {textLeft, vMargin, In.TextWidth, In.TextHeight};
  // Reflects left edges within the client width: in a form 271 wide, text at 59 and 200 wide moves
  // to 12. Buttons keep their left-to-right order.
  if (In.RightToLeft) {
    auto mirror = [&](TLayoutRect& r) { r.Left = L.ClientWidth - r.Left - r.Width; };
    if (In.HasIcon) mirror(L.Icon);
    mirror(L.Text);
  }

  // Either kind may be absent from the set; then no placed button carries that flag.
  const TMsgDlgBtn defaultKind = DefaultButtonOf(In.Buttons);
  const TMsgDlgBtn cancelKind = CancelButtonOf(In.Buttons);
  int x = (L.ClientWidth - groupWidth) / 2;
  // Measured from the taller of icon and text, so the buttons clear both.
  const int y = iconTextHeight + vMargin + vSpacing;
  for (TMsgDlgBtn b : ButtonPlacementOrder) {
    if (!In.Buttons.Contains(b)) continue;
    L.Buttons.push_back({b, {x, y, buttonWidth, buttonHeight}, b == defaultKind, b == cancelKind});
    x += buttonWidth + buttonSpacing;
  }
  return L;
}
