#include "platform/vcl/edit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

KV_IMPLEMENT_CLASS(TCustomEditEx, TWinControl)
KV_IMPLEMENT_CLASS(TEdit, TCustomEditEx)

// Runs the key and focus hooks of its edit box.
class TEditKeyFilter : public QObject {
 public:
  explicit TEditKeyFilter(TCustomEditEx* Edit) : FEdit(Edit) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::FocusOut) {
      Guarded(FEdit, [&] { FEdit->DoExit(); });
    } else if (Event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(Event);
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
      const QString text = key->text();
      char c = 0;
      if (key->key() == Qt::Key_Backspace)
        c = 8;
      else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        c = 13;
      else if (text.size() == 1 && !FromQString(text).empty())
        c = FromQString(text)[0];
      else
        return false;
      const char typed = c;
      Guarded(FEdit, [&] { FEdit->KeyPress(c); });
      if (c == 0) return true;
      if (c == typed || c == 8 || c == 13) return false;
      FEdit->Line()->insert(ToQString(std::string(1, c)));
      return true;
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  TCustomEditEx* FEdit;
};

TCustomEditEx::TCustomEditEx(TComponent* AOwner) : TWinControl(AOwner, new QLineEdit) {
  SetTabStop(true);
  SetBounds(0, 0, 121, 25);
  FFilter = new TEditKeyFilter(this);
  Line()->installEventFilter(FFilter);
  QObject::connect(Line(), &QLineEdit::textEdited, Line(), [this](const QString&) { Guarded(this, [&] { Change(); }); });
}

TCustomEditEx::~TCustomEditEx() {
  if (Line()) {
    Line()->disconnect();
    Line()->removeEventFilter(FFilter);
  }
  delete FFilter;
}

QLineEdit* TCustomEditEx::Line() const { return static_cast<QLineEdit*>(Handle()); }

std::string TCustomEditEx::Text() const { return Line() ? FromQString(Line()->text()) : std::string(); }

void TCustomEditEx::SetText(const std::string& Value) {
  if (Line()) Line()->setText(ToQString(Value));
}

bool TCustomEditEx::ReadOnly() const { return Line() && Line()->isReadOnly(); }

void TCustomEditEx::SetReadOnly(bool Value) {
  if (Line()) Line()->setReadOnly(Value);
}

void TCustomEditEx::SetMaxLength(int Value) {
  if (Line()) Line()->setMaxLength(Value > 0 ? Value : 32767);
}

void TCustomEditEx::SetAlignment(TAlignment Value) {
  if (!Line()) return;
  Line()->setAlignment(Value == taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                       : Value == taCenter     ? Qt::AlignHCenter | Qt::AlignVCenter
                                               : Qt::AlignLeft | Qt::AlignVCenter);
}

void TCustomEditEx::TypeKey(char Key) {
  if (!Line()) return;
  KeyPress(Key);
  if (Key == 0 || Key == 13) return;
  if (Key == 8)
    Line()->backspace();
  else
    Line()->insert(ToQString(std::string(1, Key)));
  Change();
}

void TCustomEditEx::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEditEx::DoExit() {
  if (OnExit) OnExit(this);
}

void TCustomEditEx::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}
