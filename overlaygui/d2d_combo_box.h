// TD2DComboBox: picks one string from a list. An edit box shows the chosen
// item; a click on it or on the drop button beside it opens a small form
// holding a one-column list view, and choosing a row closes the form and
// sets the item. The form becomes a child of the combo box while open, so
// it moves with it and is drawn over its other children; it closes when
// it loses the focus and on Escape (hidden at once, out of the tree at the
// next simulate pass).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_list_view.h"

struct TComboBoxStyle {
  TCtrlBorder* Border = nullptr;
  // Not applied by the combo box.
  TD2DRect Margins;
  TButtonStyle DropButton;
  int32_t DropButtonWidth = 0, DropButtonHeight = 0;
  int16_t Cursor = 0;
  // The drop form's place: x inside the combo box, gap below it.
  int32_t DropOffsetX = 0, DropOffsetY = 0;
  // Its font name is the combo box's font too.
  TEditBoxStyle EditBox;
  // Not read by the combo box.
  std::string Extra;
  // Referred to, not copied; null leaves the list unstyled.
  const TListViewStyle* ListStyle = nullptr;
  bool ReadOnly = false;
};

class TD2DComboBox : public TD2DControl {
  KV_CLASS(TD2DComboBox, TD2DControl)
 public:
  TD2DComboBox(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DComboBox() override;

  void Paint(int32_t X, int32_t Y) override;
  void Resized() override { UpdateLayout(); }
  void KeyDown(uint16_t& Key, uint8_t Shift) override;

  void ApplyStyle(const TComboBoxStyle& Style);
  // -1 empties Text; an index outside Items is ignored. A change fires the
  // combo box's click (on a desktop) and OnChange; the edit box shows Text
  // in every case.
  void SetItemIndex(int32_t Index);
  void SetReadOnly(bool Value);
  void UpdateLayout();

  int32_t ItemIndex() const { return FItemIndex; }
  const std::string& Text() const { return FText; }
  bool ReadOnly() const { return FReadOnly; }
  // The drop form is shown: it has a parent and is visible.
  bool IsOpen() const;
  TD2DForm* DropForm() const { return FDropForm.get(); }
  TD2DListView* DropList() const { return FDropList; }

  // Owned through the child list.
  TD2DImageButton* DropButton = nullptr;
  TD2DEditBox* EditBox = nullptr;
  int32_t DropDownCount = 7;
  int32_t DropOffsetX = 0;
  int32_t DropOffsetY = 0;
  // The choices; filled by the owner.
  std::vector<std::string> Items;
  TD2DNotifyEvent OnChange;

 protected:
  void Simulate(const TSimInfo& SimInfo) override;
  void RemoveChild(TD2DComponent* Child) override;

 private:
  void DropDownClick();
  void Open();
  void Close();
  void DropFormFocusChanged();

  int32_t FItemIndex = -1;
  bool FReadOnly = false;
  std::string FText;
  // Owned here; while open also a child, and detached before this box
  // goes so that the child list never frees it.
  std::unique_ptr<TD2DForm> FDropForm;
  TD2DListView* FDropList = nullptr;
  // As at the last simulate pass (or the box's own opening and closing),
  // so a press that closes the form through the focus still knows it was
  // open.
  bool FDroppedDown = false;
  bool FWasDroppedDown = false;
};

void CreateD2DComboBox(TD2DComboBox*& ComboBox, TD2DControl* Parent, int32_t X, int32_t Y, int32_t Width,
                       int32_t Height, TD2DNotifyEvent OnChange, const TComboBoxStyle& Style);
