// TD2DControl: the visible, interactive node of the overlay tree. A
// rectangle placed relative to its parent with four corner colours,
// margins, an optional border, a font and a cursor; it draws itself as
// screen quads clipped to its own rectangle and takes mouse and key input
// from the desktop, which does the hit testing, capture and focus
// bookkeeping. Every widget, form and menu of the overlay derives from it.
//
// The csFocused bit marks the chain from the focused control up to its
// top-level control; keys travel down that chain.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine3d/loop/window_messages.h"
#include "overlaygui/d2d_component.h"
#include "overlaygui/d2d_quads.h"

class ID2DFont;
class TCtrlBorder;
class TD2DControl;
class TD2DDesktop;

// ControlState bits.
enum TD2DControlStateFlag : uint8_t { csDragging = 1, csSizing = 2, csFocused = 4, csInvalid = 8 };
// ControlOptions bits.
enum TD2DControlOption : uint8_t {
  coHitTest = 1,
  coDblClicks = 2,
  coAutoRepeat = 4,
  coFocusable = 8,
  coChildrenFirst = 16,
  coRenderChildrenFirst = 32,
  coTextInput = 64,
};
// Shift state bits, in one byte.
enum TD2DShift : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
enum TD2DMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
// Sizing edges.
enum TD2DSizingEdge : uint8_t { seTop = 1, seRight = 2, seBottom = 4, seLeft = 8 };

inline constexpr int16_t crDefaultArrow = -2;
inline constexpr uint32_t DefaultControlColor = 0xFFC0C0C0u;

struct TD2DPoint {
  int32_t X = 0, Y = 0;
};
struct TD2DRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TD2DRect&) const = default;
};

using TD2DNotifyEvent = std::function<void(TD2DControl* Sender)>;
using TD2DClickEvent = std::function<void(TD2DControl* Sender, uint8_t Shift)>;
using TD2DKeyEvent = std::function<void(TD2DControl* Sender, uint16_t& Key, uint8_t Shift)>;
using TD2DKeyPressEvent = std::function<void(TD2DControl* Sender, char& Key)>;
using TD2DMouseEvent = std::function<void(TD2DControl* Sender, uint8_t Button, uint8_t Shift, int32_t X, int32_t Y)>;
using TD2DMouseMoveEvent = std::function<void(TD2DControl* Sender, uint8_t Shift, int32_t X, int32_t Y)>;
using TD2DMouseWheelEvent =
    std::function<void(TD2DControl* Sender, uint8_t Shift, int16_t WheelDelta, TD2DPoint MousePos, bool& Handled)>;
using TD2DPaintEvent = std::function<void(TD2DControl* Sender, int32_t X, int32_t Y)>;

class TD2DControl : public TD2DComponent {
  KV_CLASS(TD2DControl, TD2DComponent)
  friend class TD2DDesktop;

 public:
  TD2DControl(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DControl() override;

  // ---- drawing
  virtual void Render(int32_t X, int32_t Y);
  virtual void Paint(int32_t X, int32_t Y);
  virtual void UpdateVertices(int32_t X, int32_t Y);
  // A band of Thickness just inside R (client coordinates); the caller's
  // device state is kept.
  void DrawFrame(const TD2DRect& R, int32_t Thickness, uint32_t Color);

  // ---- bounds
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  virtual void ConstrainBounds(int32_t&, int32_t&, int32_t&, int32_t&) {}
  virtual void Moved() {}
  virtual void Resized() {}
  void SetLeft(int32_t V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int32_t V) { SetBounds(FLeft, V, FWidth, FHeight); }
  virtual void SetWidth(int32_t V) { SetBounds(FLeft, FTop, V, FHeight); }
  virtual void SetHeight(int32_t V) { SetBounds(FLeft, FTop, FWidth, V); }
  void SetBoundsRect(const TD2DRect& R) { SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }
  TD2DRect GetBoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }

  // ---- appearance
  void Invalidate() { FControlState |= csInvalid; }
  void SetColor(uint32_t C);
  void SetColor1(uint32_t C);
  void SetColor2(uint32_t C);
  void SetColor3(uint32_t C);
  void SetColor4(uint32_t C);
  uint32_t Color1() const { return FColor1; }
  uint32_t Color2() const { return FColor2; }
  uint32_t Color3() const { return FColor3; }
  uint32_t Color4() const { return FColor4; }
  void SetMarginLeft(int32_t V);
  void SetMarginTop(int32_t V);
  void SetMarginRight(int32_t V);
  void SetMarginBottom(int32_t V);
  void SetMargins(const TD2DRect& R);
  TD2DRect Margins() const { return {FMarginLeft, FMarginTop, FMarginRight, FMarginBottom}; }
  virtual void SetBorder(TCtrlBorder* B);
  TCtrlBorder* Border() const { return FBorder; }
  void SetCursor(int16_t C);
  int16_t Cursor() const { return FCursor; }
  void SetFontName(const std::string& Name);
  const std::string& FontName() const { return FFontName; }
  ID2DFont* Font() const { return FFont.get(); }
  virtual void FontChanged() {}
  const TD2DVertex* Vertices() const { return FVertices; }

  // ---- state
  // Hiding a control closes the popups inside it and moves a focus inside
  // it on (see TD2DDesktop::ControlWithdrawn); disabling moves the focus.
  virtual void SetVisible(bool V);
  bool Visible() const { return FVisible; }
  virtual void SetEnabled(bool V);
  bool Enabled() const { return FEnabled; }
  virtual bool CanFocus();
  // False (and nothing changes) when Value is true and CanFocus fails.
  virtual bool SetFocused(bool Value);
  bool Focused() const { return (FControlState & csFocused) != 0; }
  uint8_t ControlState() const { return FControlState; }
  uint8_t ControlOptions() const { return FControlOptions; }
  void SetControlOptions(uint8_t O) { FControlOptions = O; }
  void SetTabStop(bool B);
  bool TabStop() const { return FTabStop; }
  int32_t TabIndex() const;
  TFastList* TabList() const { return FTabList; }
  TD2DDesktop* Desktop() const { return FDesktop; }
  virtual void SetDesktop(TD2DDesktop* D);
  // The menu a right click opens (a menu control; not owned). Kept by its
  // handle and looked up in this control's desktop, so a menu freed
  // meanwhile is simply gone (null) instead of dangling.
  TD2DControl* PopupMenu() const;
  void SetPopupMenu(TD2DControl* M) { FPopupMenu = M ? M->Handle() : 0; }

  // ---- tree
  // Names this control across event-loop turns (the deferred-release
  // message carries it): unique in the process and never reused, so a
  // stale one finds nothing rather than a newer control at the same
  // address.
  TD2DFormHandle Handle() const { return FHandle; }
  // The control named by Handle among this control's descendants (not
  // itself) at any depth, or null.
  TD2DControl* FindControl(TD2DFormHandle Handle) const;
  int32_t ControlCount() const { return FControls ? FControls->Count() : 0; }
  TD2DControl* GetControl(int32_t I) const;
  TD2DControl* ParentControl() const;
  virtual void GetScreenOrigin(TD2DPoint& P);
  TD2DPoint ClientToScreen(TD2DPoint P);
  TD2DPoint ScreenToClient(TD2DPoint P);
  void BringToFront();
  bool ControlAtPos(int32_t X, int32_t Y, TD2DControl*& Found);
  bool FindFocusedChild(TD2DControl*& Found) const;
  void FocusFirst();
  virtual bool HitTest(int32_t X, int32_t Y);
  virtual uint8_t GetSizingEdge(int32_t, int32_t) { return 0; }
  virtual void CloseMenu() {}
  virtual void ShowMenu() {}

  // ---- drag and size
  void BeginDrag();
  void BeginSize(int32_t X, int32_t Y, uint8_t Edges);
  void EndDrag() { FControlState &= uint8_t(~csDragging); }

  // ---- input (the desktop calls these)
  virtual void KeyDown(uint16_t& Key, uint8_t Shift);
  virtual void KeyPress(char& Key);
  virtual void KeyUp(uint16_t& Key, uint8_t Shift);
  virtual void MouseLeave();
  virtual void MouseEnter(uint8_t Shift, int32_t X, int32_t Y);
  virtual void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y);
  virtual void MouseMove(uint8_t Shift, int32_t X, int32_t Y);
  virtual void MouseUp(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y);
  virtual void MouseWheel(uint8_t Shift, int16_t WheelDelta, int32_t X, int32_t Y);
  virtual void DefaultMouseMessage(uint32_t, int32_t, int32_t, uint8_t, intptr_t&) {}
  virtual void Click(uint8_t Shift);
  virtual void DblClick();

  bool LeftDown() const { return FLeftDown; }
  bool RightDown() const { return FRightDown; }
  bool MiddleDown() const { return FMiddleDown; }
  int32_t RepeatCount() const { return FRepeatCount; }
  // Seconds an auto-repeating control has been held down (real time).
  float HeldTime() const { return FHeldTime; }
  float RepeatDelay = 0.6f;
  float RepeatInterval = 0.1f;

  // Events.
  TD2DClickEvent OnClick;
  TD2DNotifyEvent OnDblClick, OnFocusChanged, OnMouseLeave, OnMove, OnResize;
  TD2DKeyEvent OnKeyDown, OnKeyUp;
  TD2DKeyPressEvent OnKeyPress;
  TD2DMouseEvent OnMouseDown, OnMouseUp;
  TD2DMouseMoveEvent OnMouseEnter, OnMouseMove;
  TD2DMouseWheelEvent OnMouseWheel;
  TD2DPaintEvent OnPaint;

 protected:
  void Simulate(const TSimInfo& SimInfo) override;
  void InsertChild(TD2DComponent* Child) override;
  void RemoveChild(TD2DComponent* Child) override;
  void RenderChildren(int32_t X, int32_t Y);

  bool FLeftDown = false, FRightDown = false, FMiddleDown = false;
  TCtrlBorder* FBorder = nullptr;
  int32_t FMarginLeft = 0, FMarginTop = 0, FMarginRight = 0, FMarginBottom = 0;
  int32_t FRepeatCount = 0;
  float FRepeatCountdown = 0;
  uint32_t FColor1 = DefaultControlColor, FColor2 = DefaultControlColor, FColor3 = DefaultControlColor,
           FColor4 = DefaultControlColor;
  uint8_t FControlState = 0;
  uint8_t FControlOptions = coHitTest | coDblClicks;
  int16_t FCursor = crDefaultArrow;
  TD2DDesktop* FDesktop = nullptr;
  float FHeldTime = 0;
  int32_t FDownX = 0, FDownY = 0;
  bool FEnabled = true;
  std::shared_ptr<ID2DFont> FFont;
  std::string FFontName;
  int32_t FHeight = 150;
  uint8_t FSizingEdge = 0;
  int32_t FLeft = 0;
  TD2DFormHandle FPopupMenu = 0;
  uint8_t FSizingEdges = 0;
  TFastList* FTabList = nullptr;
  bool FTabStop = false;
  int32_t FTop = 0;
  TD2DVertex FVertices[4]{};
  bool FVisible = true;
  int32_t FWidth = 200;
  TFastList* FControls = nullptr;
  const TD2DFormHandle FHandle;

 private:
  void DoMoved();
  void DoResized();
};
