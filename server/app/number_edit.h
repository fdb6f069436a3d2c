// The server windows' numeric edit box: an edit that holds one number of
// a range (server/number_edit_value.h), shows it in its format and takes
// only the keys that fit the format.
#pragma once

#include "platform/vcl/edit.h"
#include "server/number_edit_value.h"

class TNumberEdit : public TCustomEditEx {
  KV_CLASS(TNumberEdit, TCustomEditEx)
 public:
  explicit TNumberEdit(TComponent* AOwner, const TFormatSettings& Format = LocaleFormatSettings());

  Extended Value() const noexcept { return FValue.Value(); }
  void SetValue(Extended Value);
  int64_t AsInteger() const noexcept { return FValue.AsInteger(); }
  // Without the range check.
  void SetAsInteger(int64_t Value);
  void SetMin(Extended Value);
  void SetMax(Extended Value);
  void SetDigits(int Value);
  void SetPrecision(int Value);
  void SetEditType(TNumberEditType Value);
  const TNumberEditValue& Model() const noexcept { return FValue; }

 protected:
  // The user's text is read without being rewritten; leaving the box
  // shows the read (clamped) value.
  void Change() override;
  void DoExit() override;
  void KeyPress(char& Key) override;

 private:
  void UpdateText();
  TNumberEditValue FValue;
  bool FUpdatingText = false;
};
