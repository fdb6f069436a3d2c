// A multi-line text box, read-only or editable, with a vertical scroll
// bar. Lines are Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class QPlainTextEdit;

class TMemo : public TWinControl {
  KV_CLASS(TMemo, TWinControl)
 public:
  explicit TMemo(TComponent* AOwner);

  int LineCount() const;
  // "" outside the lines.
  std::string Line(int Index) const;
  std::vector<std::string> Lines() const;
  void AddLine(const std::string& Text);
  // An index outside the lines does nothing.
  void DeleteLine(int Index);
  void Clear();
  // Read-only also turns the undo history off (nothing is typed to undo).
  void SetReadOnly(bool Value);
  // The most lines held: beyond it the oldest go as a line is added. 0
  // (the default) holds every line.
  void SetMaxLines(int Value);

 private:
  QPlainTextEdit* Edit() const;
};
