#include "overlaygui/d2d_combo_box.h"

#include <algorithm>

#include "overlaygui/d2d_border_paint.h"
#include "overlaygui/d2d_desktop.h"

KV_IMPLEMENT_CLASS(TD2DComboBox, TD2DControl)

TD2DComboBox::TD2DComboBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions = uint8_t((FControlOptions | coFocusable | coChildrenFirst) & ~coDblClicks);
  SetTabStop(true);
  const TD2DClickEvent dropClick = [this](TD2DControl*, uint8_t) { DropDownClick(); };
  const TD2DMouseEvent press = [this](TD2DControl*, uint8_t, uint8_t, int32_t, int32_t) {
    FWasDroppedDown = FDroppedDown;
  };
  EditBox = new TD2DEditBox(Direct3D, DirectInput, DirectSound);
  EditBox->SetColor(0xFFFFFFFFu);
  EditBox->TextColor = 0xFF000000u;
  EditBox->SelectionColor = 0xFF0000FFu;
  EditBox->SetBounds(FMarginLeft, FMarginTop, FWidth - FMarginLeft - FMarginRight,
                     FHeight - FMarginTop - FMarginBottom);
  EditBox->OnClick = dropClick;
  EditBox->OnMouseDown = press;
  EditBox->SetParent(this);
  DropButton = new TD2DImageButton(Direct3D, DirectInput, DirectSound);
  DropButton->SetControlOptions(uint8_t(DropButton->ControlOptions() & ~coFocusable));
  DropButton->OnClick = dropClick;
  DropButton->OnMouseDown = press;
  DropButton->SetParent(this);
  FDropForm = std::make_unique<TD2DForm>(Direct3D, DirectInput, DirectSound);
  FDropForm->SetFormOptions(uint8_t(FDropForm->FormOptions() | foEscapeCloses));
  FDropForm->SetColor(0);
  FDropForm->OnFocusChanged = [this](TD2DControl*) { DropFormFocusChanged(); };
  // Closed by Escape or by a choice, not by a press on this box: the next
  // press must not take it for one that closed an open list.
  FDropForm->OnClose = [this](TD2DControl*) { FDroppedDown = false; };
  FDropList = new TD2DListView(Direct3D, DirectInput, DirectSound);
  FDropList->SetMargins({1, 1, 1, 1});
  FDropList->OnClick = [this](TD2DControl*, uint8_t) {
    if (FDesktop) FDesktop->FocusControl(this);
    FDroppedDown = false;
  };
  FDropList->OnChange = [this](TD2DControl*) {
    if (FDropList) SetItemIndex(FDropList->SelectedRow());
  };
  FDropList->SetParent(FDropForm.get());
}

TD2DComboBox::~TD2DComboBox() {
  // The form is owned here: out of the child list before the tree goes.
  if (FDropForm) FDropForm->SetParent(nullptr);
  DestroyTree();
  FDropForm.reset();
}

void TD2DComboBox::RemoveChild(TD2DComponent* Child) {
  if (Child == EditBox) EditBox = nullptr;
  if (Child == DropButton) DropButton = nullptr;
  TD2DControl::RemoveChild(Child);
}

bool TD2DComboBox::IsOpen() const { return FDropForm && FDropForm->Parent() && FDropForm->Visible(); }

void TD2DComboBox::Simulate(const TSimInfo& SimInfo) {
  TD2DControl::Simulate(SimInfo);
  if (FDropForm && FDropForm->Parent() && !FDropForm->Visible()) FDropForm->SetParent(nullptr);
  FDroppedDown = IsOpen();
}

// ---- style and layout

void TD2DComboBox::ApplyStyle(const TComboBoxStyle& S) {
  SetBorder(S.Border);
  SetCursor(S.Cursor);
  SetFontName(S.EditBox.FontName);
  SetReadOnly(S.ReadOnly);
  if (DropButton) {
    DropButton->ApplyStyle(S.DropButton);
    DropButton->SetBounds(DropButton->Left(), DropButton->Top(), S.DropButtonWidth, S.DropButtonHeight);
  }
  DropOffsetX = S.DropOffsetX;
  DropOffsetY = S.DropOffsetY;
  if (EditBox) EditBox->ApplyStyle(S.EditBox);
  if (FDropList && S.ListStyle) {
    FDropList->ApplyStyle(*S.ListStyle);
    FDropList->SetOptions(0);
  }
  UpdateLayout();
}

void TD2DComboBox::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (EditBox) EditBox->SetReadOnly(Value);
}

void TD2DComboBox::UpdateLayout() {
  if (!EditBox || !DropButton) return;
  const int32_t h = FHeight - FMarginTop - FMarginBottom;
  const int32_t w = FWidth - FMarginLeft - FMarginRight - DropButton->Width();
  EditBox->SetBounds(FMarginLeft, FMarginTop, w, h);
  // Overlaps the edit box's last column.
  DropButton->SetBounds(w - 1, EditBox->Top(), DropButton->Width(), h);
}

void TD2DComboBox::Paint(int32_t X, int32_t Y) {
  UpdateLayout();
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
}

// ---- opening and closing

void TD2DComboBox::DropFormFocusChanged() {
  // Neither the form nor anything in it has the focus any more. The focus
  // change runs inside the desktop's and the form's own bookkeeping, which
  // must not find the form gone from the tree: it is hidden now (the base
  // operation, no desktop work) and taken out at the next simulate pass or
  // opening.
  if (FDropForm && !(FDropForm->ControlState() & csFocused) && FDropForm->Parent())
    FDropForm->TD2DControl::SetVisible(false);
}

void TD2DComboBox::Close() {
  if (FDropForm) FDropForm->SetParent(nullptr);
  FDroppedDown = false;
}

void TD2DComboBox::DropDownClick() {
  if (!FEnabled || !FDropForm) return;
  if (IsOpen() || FWasDroppedDown) {
    if (FWasDroppedDown && FDesktop) FDesktop->FocusControl(this);
    Close();
    FWasDroppedDown = false;
    return;
  }
  // A form hidden by Escape is still parented: it is taken out and the
  // click opens it again.
  Close();
  Open();
}

void TD2DComboBox::Open() {
  TD2DListView* list = FDropList;
  if (!list) return;
  const auto count = int32_t(Items.size());
  const TD2DRect lm = list->Margins();
  FDropForm->SetBounds(DropOffsetX, FHeight + DropOffsetY, FWidth + 1,
                       std::min(count, DropDownCount) * list->RowHeight() + lm.Top + lm.Bottom);
  list->SetBounds(0, 0, FDropForm->Width(), FDropForm->Height());
  list->SetColumnCount(1);
  list->SetRowCount(count);
  list->SetColumnWidth(0, FWidth - FMarginLeft - FMarginRight);
  for (int32_t i = 0; i < count; ++i) list->SetCell(0, i, Items[size_t(i)]);
  // Directly, -1 included: after SetItemIndex(-1) the old row must not
  // stay selected, or choosing it again would change nothing.
  const auto it = std::find(Items.begin(), Items.end(), FText);
  list->SetSelection(it == Items.end() || FItemIndex < 0 ? -1 : int32_t(it - Items.begin()));
  FDropForm->SetParent(this);
  FDropForm->BringToFront();
  FDropForm->SetVisible(true);
  FDroppedDown = true;
  if (FDesktop) FDesktop->FocusControl(list);
}

// ---- value

void TD2DComboBox::SetItemIndex(int32_t Index) {
  if (Index != FItemIndex && (Index == -1 || (Index >= 0 && Index < int32_t(Items.size())))) {
    FItemIndex = Index;
    FText = Index == -1 ? std::string() : Items[size_t(Index)];
    if (FDesktop) Click(FDesktop->ShiftState());
    if (OnChange) OnChange(this);
  }
  if (EditBox) EditBox->SetText(FText);
}

void TD2DComboBox::KeyDown(uint16_t& Key, uint8_t Shift) {
  TD2DControl::KeyDown(Key, Shift);
  if (!IsOpen()) return;
  const auto count = int32_t(Items.size());
  if (Key == 38)
    SetItemIndex(std::max(0, FItemIndex - 1));
  else if (Key == 40)
    SetItemIndex(std::min(FItemIndex + 1, count - 1));
}

void CreateD2DComboBox(TD2DComboBox*& ComboBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, TD2DNotifyEvent OnChange, const TComboBoxStyle& Style) {
  ComboBox = new TD2DComboBox(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  ComboBox->SetBounds(X, Y, Width, Height);
  ComboBox->OnChange = std::move(OnChange);
  ComboBox->ApplyStyle(Style);
  ComboBox->SetParent(Parent);
}
