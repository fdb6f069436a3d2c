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
#include <QRegion>
#include <QWidget>

#include "platform/core/classes.h"
#include "platform/core/delegates.h"
#include "platform/vcl/colors.h"
#include "platform/vcl/cursors.h"
#include "platform/vcl/graphics.h"

class TWinControl;

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using enum TAlign;

// The parts of a hint "short|long": the long part is the whole hint when
// it has no '|'.
std::string GetShortHint(const std::string& Hint);
std::string GetLongHint(const std::string& Hint);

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

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  // "short|long"; the short part is the tool tip.
  const std::string& Hint() const noexcept { return FHint; }
  void SetHint(const std::string& Value);
  // 0: the parent's context is used by help requests.
  int HelpContext() const noexcept { return FHelpContext; }
  void SetHelpContext(int Value) noexcept { FHelpContext = Value; }
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);
  bool TabStop() const noexcept { return FTabStop; }
  void SetTabStop(bool Value);
  // Aligned controls fill their parent's client area from its edges,
  // in the order of the parent's controls.
  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);

  // The window's shape in client pixels; outside it the control neither
  // shows nor takes the mouse. An empty region clears the shape.
  void SetWindowRegion(const QRegion& Region);
  void ClearWindowRegion();
  bool HasWindowRegion() const { return FWidget && !FWidget->mask().isEmpty(); }
  QRegion WindowRegion() const { return FWidget ? FWidget->mask() : QRegion(); }

  // Scales position, size and own font by M/D (a form keeps its
  // position); a windowed control scales its children too.
  virtual void ScaleBy(int M, int D);

  void Invalidate();
  // The client area's top-left on the screen.
  TPoint ClientOrigin() const;
  TPoint ScreenToClient(TPoint P) const;
  bool Focused() const;
  bool CanFocus() const;
  void SetFocus();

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
  virtual void ColorChanged() { Invalidate(); }
  virtual void ChangeScale(int M, int D);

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
  TColor FColor = clBtnFace;
  std::string FHint;
  int FHelpContext = 0;
  TCursor FCursor = crDefault;
  bool FTabStop = false;
  TAlign FAlign = alNone;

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
  void ScaleBy(int M, int D) override;
  // Places the aligned children.
  void Realign();

 protected:
  void ApplyBounds() override;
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
