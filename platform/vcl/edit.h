// A single-line edit box. OnChange follows the user's edits (not texts
// set by the program); OnKeyPress sees every typed character first and
// may change it or drop it (Key = 0); OnExit runs when the box loses the
// focus. Texts are Windows-1252.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

class QLineEdit;

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

using TKeyPressEvent = TDelegate<void(TObject* Sender, char& Key)>;

class TCustomEditEx : public TWinControl {
  KV_CLASS(TCustomEditEx, TWinControl)
 public:
  explicit TCustomEditEx(TComponent* AOwner);
  ~TCustomEditEx() override;

  std::string Text() const;
  // Raises no OnChange.
  void SetText(const std::string& Value);
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  // 0: no limit.
  void SetMaxLength(int Value);
  void SetAlignment(TAlignment Value);
  // Typed as if by the user: through OnKeyPress, then OnChange.
  void TypeKey(char Key);

  TNotifyEvent OnChange;
  TNotifyEvent OnExit;
  TKeyPressEvent OnKeyPress;

 protected:
  // The hooks the numeric edit builds on; the base runs the events.
  virtual void Change();
  virtual void DoExit();
  virtual void KeyPress(char& Key);

 private:
  QLineEdit* Line() const;
  QObject* FFilter = nullptr;
  friend class TEditKeyFilter;
};

class TEdit : public TCustomEditEx {
  KV_CLASS(TEdit, TCustomEditEx)
 public:
  explicit TEdit(TComponent* AOwner) : TCustomEditEx(AOwner) {}
};
