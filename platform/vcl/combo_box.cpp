/*
 * Keeps a string list and an editable Qt combo box in step: a change in the list rebuilds the
 * widget's entries, and a text change in the widget comes back through TextEdited to OnChange.
 * FSyncing parts the two directions, so that a rebuild does not pass for an edit.
 */
#include "platform/vcl/combo_box.h"

#include <QComboBox>
#include <QLineEdit>

KV_IMPLEMENT_CLASS(TComboBox, TWinControl)

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner, new QComboBox) {
  Combo()->setEditable(true);
  Combo()->setInsertPolicy(QComboBox::NoInsert);
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
  FItems.OnChange = MakeDelegate<&TComboBox::ItemsChanged>(this);
  QObject::connect(Combo(), &QComboBox::currentTextChanged, Combo(), [this](const QString&) { TextEdited(); });
}

TComboBox::~TComboBox() {
  // Both callbacks hold this, and the widget lives on until ~TControl deletes it, so they are cut
  // while the object is still whole.
  FItems.OnChange = nullptr;
  if (Combo()) Combo()->disconnect();
}

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Handle()); }

void TComboBox::ItemsChanged(TObject*) {
  QComboBox* c = Combo();
  if (!c) return;
  FSyncing = true;
  // clear() and setCurrentIndex(-1) both empty the edit field, so the text is saved first and put
  // back last.
  const QString text = c->currentText();
  c->clear();
  for (int i = 0; i < FItems.Count(); ++i) c->addItem(ToQString(FItems[i]));
  c->setCurrentIndex(-1);
  c->setEditText(text);
  FSyncing = false;
}

int TComboBox::ItemIndex() const {
  QComboBox* c = Combo();
  if (!c) return -1;
  const int i = c->currentIndex();
  // Qt can keep the old index while the user types: with item 2 "red" chosen and "reds" in the
  // field, the texts differ and the result is -1.
  return i >= 0 && c->currentText() == c->itemText(i) ? i : -1;
}

void TComboBox::SetItemIndex(int Value) {
  QComboBox* c = Combo();
  if (!c || Value < -1 || Value >= c->count()) return;
  c->setCurrentIndex(Value);
  if (Value == -1) c->setEditText(QString());
}

std::string TComboBox::Text() const { return Combo() ? FromQString(Combo()->currentText()) : std::string(); }

void TComboBox::SetText(const std::string& Value) {
  if (Combo()) Combo()->setEditText(ToQString(Value));
}

void TComboBox::TextEdited() {
  if (!FSyncing && OnChange) Guarded(this, [&] { OnChange(this); });
}

void TComboBox::SetMaxLength(int Value) {
  // 32767 is QLineEdit's own default maximum.
  if (Combo() && Combo()->lineEdit()) Combo()->lineEdit()->setMaxLength(Value > 0 ? Value : 32767);
}

void TComboBox::SetDropDownList(bool Value) {
  if (!Combo()) return;
  const QString text = Combo()->currentText();
  Combo()->setEditable(!Value);
  if (!Value) Combo()->setEditText(text);
}
