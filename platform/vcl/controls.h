// Controls: the component classes that stand on a Qt widget.
//
// A control keeps its own bounds, caption and visibility and pushes them to
// its widget; bounds are pixels relative to the parent's client area (a
// form's are screen pixels). A windowed control (TWinControl) hosts child
// controls and destroys them when it is destroyed, last first, as the
// runtime this layer stands in for does; a child that is destroyed first
// leaves its parent. Event handlers run inside the Qt event loop, so every
// exception they raise is caught there and handed to the application's
// exception handler: none crosses Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/vcl/graphics.h"

class TWinControl;

enum class TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft };
using enum TBiDiMode;

class TControl : public TComponent {
  KV_CLASS(TControl, TComponent)
 public:
  ~TControl() override;

  TWinControl* Parent() const noexcept { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Negative sizes become 0.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const noexcept { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  virtual int ClientWidth() const { return FWidth; }
  virtual int ClientHeight() const { return FHeight; }

  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);

  // Windows-1252.
  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value);
  const TFont& Font() const noexcept { return FFont; }
  // Gives the control a font of its own (ParentFont becomes false).
  void SetFont(const TFont& Value);
  // True (the default): the control takes its parent's font, now and
  // whenever the parent's font changes.
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool Value);

  TBiDiMode BiDiMode() const noexcept { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  bool UseRightToLeftReading() const noexcept { return FBiDiMode == bdRightToLeft; }

  TNotifyEvent OnClick;
  // Runs OnClick; buttons override it to close their form.
  virtual void Click();

  // The widget; null once Qt has destroyed it with a parent widget.
  QWidget* Handle() const noexcept { return FWidget.data(); }

 protected:
  // Takes ownership of Widget (deleted with the control).
  TControl(TComponent* AOwner, QWidget* Widget);
  virtual void CaptionChanged() {}
  virtual void FontChanged();
  // Whether SetVisible shows the widget at once (a form waits for Show or
  // ShowModal, a child for a visible parent).
  virtual void ApplyVisible();
  virtual void ApplyBounds();

  QPointer<QWidget> FWidget;

 private:
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TFont FFont;
  bool FParentFont = true;
  TBiDiMode FBiDiMode = bdLeftToRight;

  void TakeParentFont();
  friend class TWinControl;
};

class TWinControl : public TControl {
  KV_CLASS(TWinControl, TControl)
 public:
  // Destroys the child controls, last first.
  ~TWinControl() override;

  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  // Raises EListError for an index outside 0..ControlCount-1.
  TControl* Controls(int Index) const;

 protected:
  TWinControl(TComponent* AOwner, QWidget* Widget);
  // The widget children are placed in.
  virtual QWidget* ClientWidget() const { return Handle(); }
  void FontChanged() override;

 private:
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl) noexcept;
  std::vector<TControl*> FControls;

  friend class TControl;
};

// Hands the exception being handled (call it inside a catch block) to the
// application's exception handler, with Sender as the object that raised it.
void HandleCallbackException(TObject* Sender) noexcept;

// Runs Body so that no exception leaves it: every Qt callback goes through
// here.
template <class F>
void Guarded(TObject* Sender, F&& Body) noexcept {
  try {
    Body();
  } catch (...) {
    HandleCallbackException(Sender);
  }
}
