/*
 * Couples an edit control to FValue, which holds the number with its limits and format. Typing is
 * read into FValue by Change while the text stays as typed; leaving the field reads it again and
 * shows the formatted value.
 */
#include "server/app/number_edit.h"

KV_IMPLEMENT_CLASS(TNumberEdit, TCustomEditEx)

TNumberEdit::TNumberEdit(TComponent* AOwner, const TFormatSettings& Format) : TCustomEditEx(AOwner), FValue(Format) {
  SetMaxLength(32);
  SetAlignment(taRightJustify);
  UpdateText();
}

void TNumberEdit::UpdateText() {
  // If SetText raises Change, the flag keeps the formatted text, which may be rounded, from being
  // read back over the value.
  FUpdatingText = true;
  SetText(FValue.Text());
  FUpdatingText = false;
}

void TNumberEdit::SetValue(Extended Value) {
  FValue.SetValue(Value);
  UpdateText();
}

void TNumberEdit::SetAsInteger(int64_t Value) {
  FValue.SetAsInteger(Value);
  UpdateText();
}

void TNumberEdit::SetMin(Extended Value) {
  if (FValue.SetMin(Value)) UpdateText();
}

void TNumberEdit::SetMax(Extended Value) {
  if (FValue.SetMax(Value)) UpdateText();
}

void TNumberEdit::SetDigits(int Value) {
  if (FValue.SetDigits(Value)) UpdateText();
}

void TNumberEdit::SetPrecision(int Value) {
  if (FValue.SetPrecision(Value)) UpdateText();
}

void TNumberEdit::SetEditType(TNumberEditType Value) {
  if (FValue.SetEditType(Value, Text())) UpdateText();
}

void TNumberEdit::Change() {
  if (!FUpdatingText) FValue.ReadText(Text());
  TCustomEditEx::Change();
}

void TNumberEdit::DoExit() {
  FValue.ReadText(Text());
  UpdateText();
  TCustomEditEx::DoExit();
}

void TNumberEdit::KeyPress(char& Key) {
  Key = FValue.FilterKey(Key);
  TCustomEditEx::KeyPress(Key);
}
