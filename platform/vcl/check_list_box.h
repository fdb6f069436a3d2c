// A list of texts, each with a check box, one row selectable at a time.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

class QListWidget;

class TCheckListBox : public TWinControl {
  KV_CLASS(TCheckListBox, TWinControl)
 public:
  explicit TCheckListBox(TComponent* AOwner);
  ~TCheckListBox() override;

  // Appends an unchecked row.
  void Add(const std::string& Text);
  void Clear();
  int Count() const;
  std::string Item(int Index) const;
  void SetItem(int Index, const std::string& Text);
  // False outside the rows.
  bool Checked(int Index) const;
  // Does not fire OnClickCheck.
  void SetChecked(int Index, bool Value);
  // -1: none.
  int ItemIndex() const;
  // Fires OnClick when the selection moves.
  void SetItemIndex(int Index);
  // Toggles the row's check as the user's click on its box does.
  void ClickCheck(int Index);

  // The selected row changed.
  TNotifyEvent OnClick;
  // The user checked or unchecked a row (the row is ItemIndex then).
  TNotifyEvent OnClickCheck;

 private:
  QListWidget* List() const;
  bool FFilling = false;
};
