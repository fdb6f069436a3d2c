// Actions, the menu bar and pop-up menus built from them. An action holds a
// caption, a shortcut, an enabled flag and OnExecute; every menu item and
// button bound to it follows its caption and enabled flag.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class QAction;
class QMenu;
class QMenuBar;

class TAction : public TComponent {
  KV_CLASS(TAction, TComponent)
 public:
  explicit TAction(TComponent* AOwner);
  ~TAction() override;

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  // "Ctrl+N"; empty: none.
  void SetShortCut(const std::string& Value);
  // Runs OnExecute when enabled; answers whether it ran.
  bool Execute();

  TNotifyEvent OnExecute;
  QAction* Handle() const noexcept { return FAction; }

 private:
  QAction* FAction;
  std::string FCaption;
  bool FEnabled = true;
};

// The form's menu bar: menus of actions and separators (null).
class TMainMenuBar : public TWinControl {
  KV_CLASS(TMainMenuBar, TWinControl)
 public:
  explicit TMainMenuBar(TComponent* AOwner);
  // Answers the menu's index.
  int AddMenu(const std::string& Caption, const std::vector<TAction*>& Items);
  void SetMenuCaption(int Index, const std::string& Caption);
  int MenuCount() const noexcept { return static_cast<int>(FMenus.size()); }
  std::string MenuCaption(int Index) const;

 private:
  QMenuBar* Bar() const;
  std::vector<QMenu*> FMenus;
};

// A menu shown at a screen point, of actions and separators (null).
class TPopupMenu : public TComponent {
  KV_CLASS(TPopupMenu, TComponent)
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  void SetItems(const std::vector<TAction*>& Items);
  void Popup(int X, int Y);
  QMenu* Handle() const noexcept { return FMenu; }

 private:
  QMenu* FMenu;
};
