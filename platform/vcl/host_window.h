// The host window of the overlay's caption bar over a Qt top-level widget.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/core/host_window.h"

class TQtHostWindow final : public IHostWindow {
 public:
  // Window: the widget whose top-level window is driven (not owned). Main:
  // it is the program's main window.
  TQtHostWindow(QWidget* Window, bool Main) : FWindow(Window), FMain(Main) {}

  void PostClose() override;
  THostWindowState WindowState() const override;
  void SetWindowState(THostWindowState State) override;
  bool IsActiveWindow() const override;
  bool IsMainOrModal() const override;
  void MinimizeApplication() override;

 private:
  QWidget* Top() const { return FWindow ? FWindow->window() : nullptr; }
  // Cleared by Qt when the widget goes.
  QPointer<QWidget> FWindow;
  bool FMain;
};
