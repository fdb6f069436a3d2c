#include "overlaygui/d2d_panel.h"

#include <algorithm>

#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "overlaygui/d2d_border_paint.h"

KV_IMPLEMENT_CLASS(TD2DPanel, TD2DControl)

namespace KvD2DUtils {

TInnerRect InnerRect(int32_t X, int32_t Y, const TD2DControl& C) {
  const TD2DRect m = C.Margins();
  // Margins wider than the control leave an empty quad, never a mirrored
  // one.
  return {X + m.Left, Y + m.Top, std::max(0, C.Width() - m.Left - m.Right),
          std::max(0, C.Height() - m.Top - m.Bottom)};
}

void SetQuadCornerColors(TD2DVertex* V, uint32_t BL, uint32_t BR, uint32_t TL, uint32_t TR) {
  V[0].color = BL;
  V[1].color = TL;
  V[2].color = BR;
  V[3].color = TR;
}

uint32_t BlendModeBlock(TDirect3D& D3D, uint8_t Mode) {
  switch (Mode) {
    case pbTextured: return D3D.InternalBlock(TD3DInternalBlock::TexturedBlock);
    case pbTextureAlpha: return D3D.InternalBlock(TD3DInternalBlock::TextureAlphaBlock);
    default: return D3D.InternalBlock(TD3DInternalBlock::TextureColorBlock);
  }
}

TTexRect PixelRectToTex(const TD3DTexture* Texture, const TD2DRect& R) {
  if (!Texture || Texture->ScaleU() == 0 || Texture->ScaleV() == 0) return {};
  float c[4];
  Texture->PixelsToTexCoords(TGfxRect{R.Left, R.Top, R.Right, R.Bottom}, c);
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace KvD2DUtils

using namespace KvD2DUtils;

TPanelStyle MakePanelStyle(TCtrlBorder* Border, uint32_t FrameColor, const TD2DRect& Margins, uint8_t FrameStyle,
                           uint32_t ColorBL, uint32_t ColorTL, uint32_t ColorBR, uint32_t ColorTR,
                           const TD2DRect& TextureRect, const std::string& TextureFile, uint8_t BlendMode) {
  TPanelStyle s;
  s.Border = Border;
  s.FrameColor = FrameColor;
  s.Margins = Margins;
  s.FrameStyle = FrameStyle;
  s.Color1 = ColorBL;
  s.Color2 = ColorBR;
  s.Color3 = ColorTL;
  s.Color4 = ColorTR;
  s.TextureRect = TextureRect;
  s.TextureFile = TextureFile;
  s.BlendMode = BlendMode;
  return s;
}

TD2DPanel::TD2DPanel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound)
    : TD2DControl(Direct3D, DirectInput, DirectSound) {
  FControlOptions &= uint8_t(~coDblClicks);
  FColor1 = FColor2 = FColor3 = FColor4 = 0xFF000000u;
  if (Direct3D)
    FTexture = Direct3D->TextureManager().CreateTexture("", D3DFMT_UNKNOWN, false,
                                                        MakeDelegate<&TD2DPanel::TextureChanged>(this));
}

TD2DPanel::~TD2DPanel() {
  DestroyTree();
  FTexture.reset();
}

void TD2DPanel::TextureChanged(TObject*) { Invalidate(); }

void TD2DPanel::SetFrameColor(uint32_t C) {
  if (C != FFrameColor) FFrameColor = C, Invalidate();
}
void TD2DPanel::SetFrameStyle(uint8_t S) {
  if (S != FFrameStyle) FFrameStyle = S, Invalidate();
}
void TD2DPanel::SetStretchTexture(bool B) {
  if (B != FStretchTexture) FStretchTexture = B, Invalidate();
}
void TD2DPanel::SetBlendMode(uint8_t M) {
  if (M != FBlendMode) FBlendMode = M, Invalidate();
}
void TD2DPanel::SetTextureRect(const TD2DRect& R) {
  if (!(R == FTextureRect)) FTextureRect = R, Invalidate();
}

void TD2DPanel::SetTextureFile(const std::string& FileName) {
  if (FTexture) FTexture->SetFileName(FileName);
  Invalidate();
}

void TD2DPanel::ApplyStyle(const TPanelStyle& Style) {
  SetBlendMode(Style.BlendMode);
  SetBorder(Style.Border);
  SetFrameColor(Style.FrameColor);
  SetMargins(Style.Margins);
  SetFrameStyle(Style.FrameStyle);
  SetColor1(Style.Color1);
  SetColor2(Style.Color2);
  SetColor3(Style.Color3);
  SetColor4(Style.Color4);
  SetTextureFile(Style.TextureFile);
  SetTextureRect(Style.TextureRect);
}

void TD2DPanel::UpdateVertices(int32_t X, int32_t Y) {
  TD2DControl::UpdateVertices(X, Y);
  const TTexRect t = FStretchTexture ? TTexRect{0, 0, 1, 1} : PixelRectToTex(FTexture.get(), FTextureRect);
  const TInnerRect r = InnerRect(X, Y, *this);
  BuildTexturedQuadVertices(FQuad, float(r.X), float(r.Y), float(r.W), float(r.H), 0, t);
  SetQuadCornerColors(FQuad, FColor1, FColor2, FColor3, FColor4);
  if (FFrameStyle == pfLine)
    BuildRectOutlineVertices(FFrameVertices, float(X), float(Y), float(X + FWidth - 1), float(Y + FHeight - 1),
                             FFrameColor);
}

void TD2DPanel::Paint(int32_t X, int32_t Y) {
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  if (FTexture && FTexture->DeviceInterface()) {
    d3d->ApplyStateBlock(BlendModeBlock(*d3d, FBlendMode));
    d3d->SetTexture(0, FTexture.get());
  } else {
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  }
  d3d->SetTextureFilters(1, 0, 0);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FQuad);
  d3d->RestoreTextureFilters();
  if (FFrameStyle == pfLine)
    d3d->DrawPrimitiveCtrl(D3DPT_LINESTRIP, 4, FFrameVertices);
  else if (FFrameStyle == pfBorder && FBorder)
    DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
}

void CreateD2DPanel(TD2DPanel*& Panel, TD2DControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                    const TPanelStyle& Style) {
  Panel = new TD2DPanel(Parent->Direct3D(), Parent->DirectInput(), Parent->DirectSound());
  Panel->SetBounds(Left, Top, Width, Height);
  Panel->ApplyStyle(Style);
  Panel->SetParent(Parent);
}
