#include "overlaygui/d2d_form.h"

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_border_paint.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_menu.h"

KV_IMPLEMENT_CLASS(TD2DForm, TD2DControl)
KV_IMPLEMENT_CLASS(TD2DWindow, TD2DForm)

using namespace KvD2DUtils;

namespace {
constexpr uint16_t VK_ESCAPE = 27;
}

TD2DForm::TD2DForm(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions |= coFocusable;
  FColor1 = FColor2 = FColor3 = FColor4 = 0xFFC0C0C0u;
  if (Direct3D)
    FBgTexture = Direct3D->TextureManager().CreateTexture("", D3DFMT_UNKNOWN, false,
                                                          MakeDelegate<&TD2DForm::TextureChanged>(this));
}

TD2DForm::~TD2DForm() {
  DestroyTree();
  FBgTexture.reset();
}

TD2DForm* TD2DForm::GetParentForm(TD2DControl* Control) {
  for (TD2DControl* c = Control; c; c = c->ParentControl())
    if (auto* f = dynamic_cast<TD2DForm*>(c)) return f;
  return nullptr;
}

void TD2DForm::RemoveChild(TD2DComponent* Child) {
  if (Child == FMenu) FMenu = nullptr;
  TD2DControl::RemoveChild(Child);
}

bool TD2DForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TD2DForm::Close(int32_t Result) {
  if (!CloseQuery()) return;
  FModalResult = Result;
  DoClose();
  // A form freed later is still shown until then: its menus close now.
  if (CloseAction == caFree && FDesktop) FDesktop->ControlWithdrawn(this, true);
  switch (CloseAction) {
    case caHide:
      SetVisible(false);
      if (OnClose) OnClose(this);
      break;
    case caFree:
      Release();
      if (OnClose) OnClose(this);
      break;
    default: break;
  }
}

void TD2DForm::Release() {
  if (FDesktop) FDesktop->ReleaseForm(this);
}

void TD2DForm::SetActiveControl(TD2DControl* C) {
  if (C == FActiveControl) return;
  FActiveControl = C && C != this && C->CanFocus() ? C : nullptr;
}

void TD2DForm::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (Value && FDesktop) {
    FDesktop->SetActiveForm(this);
    BringToFront();
  }
  Invalidate();
  SetFocused(Value);
}

void TD2DForm::SetVisible(bool Value) {
  const bool was = FVisible;
  TD2DControl::SetVisible(Value);
  if (!FDesktop || Value == was) return;
  if (Value) {
    // Shown under a modal form or over a text field being typed in, it
    // waits behind until asked for (FocusControl).
    if (FDesktop->MayTakeActivation(this))
      FDesktop->FocusControl(this);
    else
      FDesktop->KeepModalInFront();
  } else if (FDesktop->ActiveForm() == this) {
    // A hidden form gives up the keyboard: Escape or Enter must not reach
    // a window that is no longer shown.
    FDesktop->ActivateTopmostVisibleForm(this);
  }
  FDesktop->UpdateKeyboardCapture();
}

void TD2DForm::SetDesktop(TD2DDesktop* D) {
  TD2DDesktop* old = FDesktop;
  // Whatever the options say now: a form listed as modal leaves the list
  // with the desktop.
  if (old && old != D) old->RemoveModalForm(this);
  TD2DControl::SetDesktop(D);
  if (D && D != old && (FFormOptions & foModal)) D->AddModalForm(this);
}

void TD2DForm::SetBgTextureRect(const TD2DRect& R) {
  if (!(R == FBgTextureRect)) FBgTextureRect = R, Invalidate();
}

uint8_t TD2DForm::GetSizingEdge(int32_t X, int32_t Y) {
  if (!(FFormOptions & foSizeable)) return 0;
  const int32_t B = SizingBorder, C = 4 * B, W = FWidth, H = FHeight;
  if (X < B) return Y < C ? 8 : Y <= H - C ? 7 : 6;
  if (X >= W - B) return Y < C ? 2 : Y <= H - C ? 3 : 4;
  if (Y < B) return X < C ? 8 : X <= W - C ? 1 : 2;
  if (Y >= H - B) return X < C ? 6 : X <= W - C ? 5 : 4;
  return 0;
}

void TD2DForm::KeyDown(uint16_t& Key, uint8_t Shift) {
  if (Key == VK_ESCAPE && (FFormOptions & foEscapeCloses)) {
    Close(2);
    return;
  }
  TD2DControl::KeyDown(Key, Shift);
}

void TD2DForm::KeyUp(uint16_t& Key, uint8_t Shift) {
  TD2DControl::KeyUp(Key, Shift);
  if (Key != 18 || !FMenu) return;
  if (FMenu->Visible()) {
    if (FDesktop) FDesktop->ClosePopups();
    CloseMenu();
  } else {
    ShowMenu();
  }
  Key = 0;  // the desktop menu stays as it is
}

void TD2DForm::ShowMenu() {
  if (FMenu && FDesktop) FDesktop->PopupAt(0, 0, FMenu);
}

void TD2DForm::CloseMenu() {
  if (FMenu) FMenu->CloseMenu();
}

void TD2DForm::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  BringToFront();
  TD2DControl::MouseDown(Button, Shift, X, Y);
  static constexpr uint8_t Edges[9] = {0,         seTop,           seTop | seRight, seRight, seRight | seBottom,
                                       seBottom, seBottom | seLeft, seLeft,          seTop | seLeft};
  const uint8_t e = GetSizingEdge(X, Y) & 0x7F;
  if (e >= 1 && e <= 8)
    BeginSize(X, Y, Edges[e]);
  else
    EndDrag();
}

void TD2DForm::MouseMove(uint8_t Shift, int32_t X, int32_t Y) {
  TD2DControl::MouseMove(Shift, X, Y);
  if (FControlState & csDragging) Invalidate();
}

void TD2DForm::UpdateVertices(int32_t X, int32_t Y) {
  TD2DControl::UpdateVertices(X, Y);
  const bool textured = FBgTexture && FBgTexture->DeviceInterface();
  const TInnerRect r = InnerRect(X, Y, *this);
  // With an image the colour's RGB goes white, so the image shows in its
  // own colours at the form's alpha.
  const uint32_t c = textured ? (FColor1 | 0x00FFFFFFu) : FColor1;
  BuildTexturedQuadVertices(FBgQuad, float(r.X), float(r.Y), float(r.W), float(r.H), c,
                            PixelRectToTex(FBgTexture.get(), FBgTextureRect));
}

void TD2DForm::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
  // A background of no alpha leaves every pixel under it as it is under
  // the overlay's blending: it is not drawn (the status bar's spans the
  // view's width).
  if ((FColor1 >> 24) == 0) return;
  if (FBgTexture && FBgTexture->DeviceInterface()) {
    d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
    d3d->SetTexture(0, FBgTexture.get());
  } else {
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  }
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FBgQuad);
}

// ---------------------------------------------------------------- window

TD2DWindow::TD2DWindow(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DForm(Direct3D, DirectInput, DirectSound) {
  FColor1 = FColor2 = FColor3 = FColor4 = 0xD8FFFFFFu;
  FFormOptions |= foEscapeCloses;
}

TD2DWindow::~TD2DWindow() { DestroyTree(); }

void TD2DWindow::ApplyStyle(int32_t Width, int32_t Height, bool Sizeable, const TWindowStyle& Style) {
  SetMargins(Style.Margins);
  SetBorder(Style.Border);
  SetColor1(Style.Color1);
  SetColor2(Style.Color2);
  SetColor3(Style.Color3);
  SetColor4(Style.Color4);
  CaptionBorder = Style.CaptionBorder;
  CaptionColor = Style.CaptionColor;
  CaptionShadow = Style.CaptionShadow != 0;
  ShadowColor = Style.ShadowColor;
  CaptionTabExtra = Style.CaptionTabExtra;
  SetFontName(Style.FontName);
  SetBounds(FLeft, FTop, Width, Height);
  FFormOptions = Sizeable ? uint8_t(FFormOptions | foSizeable) : uint8_t(FFormOptions & ~foSizeable);
}

void TD2DWindow::UpdateVertices(int32_t X, int32_t Y) {
  TD2DForm::UpdateVertices(X, Y);
  const TInnerRect r = InnerRect(X, Y, *this);
  BuildQuadVertices(FWindowQuad, float(r.X), float(r.Y), float(r.W), float(r.H), 0);
  SetQuadCornerColors(FWindowQuad, FColor1, FColor2, FColor3, FColor4);
}

void TD2DWindow::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (d3d) {
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
    d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FWindowQuad);
    if ((WindowOptions & woBorder) && FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
  }
  if (!(WindowOptions & woCaptionTab) || !CaptionBorder) return;
  ID2DFont* font = Font();
  int32_t tw = 0, th = 0;
  if (font) font->MeasureText(Caption, false, tw, th);
  if (d3d) DrawCtrlBorder(CaptionBorder, X, Y, tw + CaptionTabExtra, CtrlBorderPieceHeight(CaptionBorder));
  if (!font) return;
  if (CaptionShadow) font->DrawText(ShadowColor, Caption, float(X + CaptionX + 1), float(Y + CaptionY + 1), false);
  font->DrawText(CaptionColor, Caption, float(X + CaptionX), float(Y + CaptionY), false);
}

void TD2DWindow::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DForm::MouseDown(Button, Shift, X, Y);
  const uint8_t buttons = Shift & (ssLeft | ssRight | ssMiddle);
  if (!(FControlState & csSizing) && Button == mbLeft && buttons == ssLeft) BeginDrag();
}
