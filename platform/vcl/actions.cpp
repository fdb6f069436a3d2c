/*
 * Builds menus out of actions on top of Qt, so that choosing an item, pressing its shortcut and
 * calling Execute all end in the action's OnExecute. Menus refer to the actions' Qt handles
 * without owning them, which is how a changed caption or enabled flag reaches the items. The menu
 * bar and the pop-up menu share one filling routine, where a null entry becomes a separator.
 */
#include "platform/vcl/actions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

KV_IMPLEMENT_CLASS(TAction, TComponent)
KV_IMPLEMENT_CLASS(TMainMenuBar, TWinControl)
KV_IMPLEMENT_CLASS(TPopupMenu, TComponent)

TAction::TAction(TComponent* AOwner) : TComponent(AOwner), FAction(new QAction) {
  // FAction is sender and context at once, so deleting it in the destructor also ends this
  // connection and its captured pointer.
  QObject::connect(FAction, &QAction::triggered, FAction, [this] { Guarded(this, [&] { Execute(); }); });
}

TAction::~TAction() { delete FAction; }

void TAction::SetCaption(const std::string& Value) {
  FCaption = Value;
  FAction->setText(ToQString(Value));
}

void TAction::SetEnabled(bool Value) {
  FEnabled = Value;
  FAction->setEnabled(Value);
}

void TAction::SetShortCut(const std::string& Value) { FAction->setShortcut(QKeySequence(ToQString(Value))); }

bool TAction::Execute() {
  if (!FEnabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

namespace {

void FillMenu(QMenu* menu, const std::vector<TAction*>& items) {
  // Qt deletes the separators, which the menu owns, but leaves the actions, which have no Qt
  // parent.
  menu->clear();
  for (TAction* a : items) {
    if (a)
      menu->addAction(a->Handle());
    else
      menu->addSeparator();
  }
}

}  // namespace

TMainMenuBar::TMainMenuBar(TComponent* AOwner) : TWinControl(AOwner, new QMenuBar) {
  SetAlign(alTop);
  SetHeight(Handle()->sizeHint().height());
}

QMenuBar* TMainMenuBar::Bar() const { return static_cast<QMenuBar*>(Handle()); }

int TMainMenuBar::AddMenu(const std::string& Caption, const std::vector<TAction*>& Items) {
  QMenu* menu = Bar()->addMenu(ToQString(Caption));
  FillMenu(menu, Items);
  FMenus.push_back(menu);
  // The menu was just appended, so the first one gets index 0.
  return MenuCount() - 1;
}

void TMainMenuBar::SetMenuCaption(int Index, const std::string& Caption) {
  if (Index >= 0 && Index < MenuCount()) FMenus[static_cast<size_t>(Index)]->setTitle(ToQString(Caption));
}

std::string TMainMenuBar::MenuCaption(int Index) const {
  if (Index < 0 || Index >= MenuCount()) return {};
  return FromQString(FMenus[static_cast<size_t>(Index)]->title());
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FMenu(new QMenu) {}

TPopupMenu::~TPopupMenu() { delete FMenu; }

void TPopupMenu::SetItems(const std::vector<TAction*>& Items) { FillMenu(FMenu, Items); }

void TPopupMenu::Popup(int X, int Y) { FMenu->popup(QPoint(X, Y)); }
