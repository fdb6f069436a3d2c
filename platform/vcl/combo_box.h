// An editable combo box: a text field with a drop-down list of Items.
#pragma once

#include <memory>
#include <string>

#include "platform/core/stringlist.h"
#include "platform/vcl/controls.h"

class QComboBox;

class TComboBox : public TWinControl {
  KV_CLASS(TComboBox, TWinControl)
 public:
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;

  // Changes show in the list at once, or at the outermost EndUpdate.
  TStringList& Items() noexcept { return FItems; }
  // -1: none; values outside the list are refused (the index stays).
  int ItemIndex() const;
  void SetItemIndex(int Value);
  // The edit field's text (Windows-1252).
  std::string Text() const;
  void SetText(const std::string& Value);

  // Most characters the edit field takes; 0: no limit.
  void SetMaxLength(int Value);
  // True: no edit field, only the list's items can be chosen.
  void SetDropDownList(bool Value);

  TNotifyEvent OnChange;

 private:
  QComboBox* Combo() const;
  void ItemsChanged(TObject* Sender);
  void TextEdited();
  TStringList FItems;
  bool FSyncing = false;
};
