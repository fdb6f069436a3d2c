#include "platform/vcl/memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

KV_IMPLEMENT_CLASS(TMemo, TWinControl)

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner, new QPlainTextEdit) {
  SetTabStop(true);
  SetBounds(0, 0, 185, 89);
  Edit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

QPlainTextEdit* TMemo::Edit() const { return static_cast<QPlainTextEdit*>(Handle()); }

int TMemo::LineCount() const {
  if (!Edit() || Edit()->document()->isEmpty()) return 0;
  return Edit()->document()->blockCount();
}

std::string TMemo::Line(int Index) const {
  if (Index < 0 || Index >= LineCount()) return {};
  return FromQString(Edit()->document()->findBlockByNumber(Index).text());
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> out;
  for (int i = 0; i < LineCount(); ++i) out.push_back(Line(i));
  return out;
}

void TMemo::AddLine(const std::string& Text) {
  if (Edit()) Edit()->appendPlainText(ToQString(Text));
}

void TMemo::DeleteLine(int Index) {
  if (Index < 0 || Index >= LineCount()) return;
  QTextCursor c(Edit()->document()->findBlockByNumber(Index));
  c.select(QTextCursor::BlockUnderCursor);
  if (Index == 0) {
    // The first block has no line break before it: take the one after.
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    if (LineCount() == 1) c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  }
  c.removeSelectedText();
}

void TMemo::Clear() {
  if (Edit()) Edit()->clear();
}

void TMemo::SetReadOnly(bool Value) {
  if (!Edit()) return;
  Edit()->setReadOnly(Value);
  // A read-only memo is a view that the program fills: nothing can be
  // undone in it, and an undo history would keep every line ever added
  // and removed.
  Edit()->setUndoRedoEnabled(!Value);
}

void TMemo::SetMaxLines(int Value) {
  if (Edit()) Edit()->setMaximumBlockCount(Value > 0 ? Value : 0);
}
