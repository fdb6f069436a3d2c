/*
 * Turns an unmodified Escape on a form into a cancel result by way of an event filter, and builds
 * picture buttons that carry a modal result.
 */
#include "simulator/launcher/launcher_dialog_parts.h"

#include <QKeyEvent>
#include <QWidget>

#include "foundation/vcl/image_button.h"
#include "platform/vcl/forms.h"
#include "simulator/launcher/launcher_pictures.h"

namespace {

class TEscapeCancels : public QObject {
 public:
  explicit TEscapeCancels(TForm* Form) : QObject(Form->Handle()), FForm(Form) {
    // As a child of the form's widget the filter is deleted together with it, so CancelOnEscape
    // can drop the pointer that new returns.
    Form->Handle()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(Event);
    // Shift+Escape and the like go on to the widget as usual; for the plain key the true below
    // ends its handling here.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    FForm->SetModalResult(mrCancel);
    return true;
  }

 private:
  TForm* FForm;
};

}  // namespace

void CancelOnEscape(TForm* Form) { new TEscapeCancels(Form); }

TImageButton* MakeLauncherButton(TForm* Form, const char* Name, int Left, int Top, TModalResult Result) {
  auto* b = new TImageButton(Form);
  b->SetName(Name);
  b->SetParent(Form);
  b->SetBounds(Left, Top, 90, 26);
  LoadLauncherPicture(b->ImageNormal(), "small_button.png");
  LoadLauncherPicture(b->ImageOver(), "small_button_over.png");
  LoadLauncherPicture(b->ImageDown(), "small_button_down.png");
  b->ModalResult = Result;
  TFont font = b->Font();
  font.SetColor(clWhite);
  font.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  b->SetFont(font);
  b->SetShadowCaption(true);
  b->SetTabStop(true);
  return b;
}
