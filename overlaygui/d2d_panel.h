// TD2DPanel: the basic skinned surface of the overlay. A quad inside the
// control's margins, plain or cut from a skin image, combined with the
// corner colours in one of three blend modes, framed by a one-pixel line or
// a textured border. Backgrounds, group frames and the state images of
// image buttons are panels; the caption bar derives from it.
#pragma once

#include <memory>
#include <string>

#include "overlaygui/d2d_control.h"

class TD3DTexture;

// BlendMode values: how texture stage 0 combines the texture with the
// vertex colours.
enum TD2DPanelBlendMode : uint8_t {
  pbTextured = 0,      // colour texture x vertex, alpha texture x vertex
  pbTextureAlpha = 1,  // colour from the vertices, alpha texture x vertex
  pbTextureColor = 2,  // colour texture x vertex, alpha from the vertices
};
// FrameStyle values; any other value draws no frame.
enum TD2DPanelFrameStyle : uint8_t { pfBorder = 0, pfLine = 1 };

struct TPanelStyle {
  // Textured border; may be null. Not owned.
  TCtrlBorder* Border = nullptr;
  uint32_t FrameColor = 0;
  TD2DRect Margins;
  uint8_t FrameStyle = 0;
  uint32_t Color1 = 0;  // bottom-left
  uint32_t Color2 = 0;  // bottom-right
  uint32_t Color3 = 0;  // top-left
  uint32_t Color4 = 0;  // top-right
  // Pixel rectangle in the image.
  TD2DRect TextureRect;
  // Image file; empty: no texture.
  std::string TextureFile;
  uint8_t BlendMode = 0;
};

// The colours come in the order of the quad's vertices: bottom-left,
// top-left, bottom-right, top-right.
TPanelStyle MakePanelStyle(TCtrlBorder* Border, uint32_t FrameColor, const TD2DRect& Margins, uint8_t FrameStyle,
                           uint32_t ColorBL, uint32_t ColorTL, uint32_t ColorBR, uint32_t ColorTR,
                           const TD2DRect& TextureRect, const std::string& TextureFile, uint8_t BlendMode);

class TD2DPanel : public TD2DControl {
  KV_CLASS(TD2DPanel, TD2DControl)
 public:
  TD2DPanel(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound);
  ~TD2DPanel() override;

  void Paint(int32_t X, int32_t Y) override;
  void UpdateVertices(int32_t X, int32_t Y) override;

  // Each setter invalidates only when the value changes.
  void SetFrameColor(uint32_t C);
  void SetFrameStyle(uint8_t S);
  void SetStretchTexture(bool B);
  void SetBlendMode(uint8_t M);
  void SetTextureRect(const TD2DRect& R);
  uint32_t FrameColor() const { return FFrameColor; }
  uint8_t FrameStyle() const { return FFrameStyle; }
  bool StretchTexture() const { return FStretchTexture; }
  uint8_t BlendMode() const { return FBlendMode; }
  const TD2DRect& TextureRect() const { return FTextureRect; }
  // The skin image (null without a device).
  TD3DTexture* Texture() const { return FTexture.get(); }
  // Gives the texture another image file; the handle rebinds its shared
  // device texture.
  void SetTextureFile(const std::string& FileName);

  void ApplyStyle(const TPanelStyle& Style);
  // The texture manager's notification.
  void TextureChanged(TObject* Sender);

  const TD2DVertex* Quad() const { return FQuad; }

 protected:
  uint32_t FFrameColor = 0xFF000000u;
  uint8_t FFrameStyle = pfBorder;
  bool FStretchTexture = false;
  uint8_t FBlendMode = pbTextured;
  std::unique_ptr<TD3DTexture> FTexture;
  TD2DRect FTextureRect;
  TD2DVertex FQuad[4]{};
  TD2DVertex FFrameVertices[5]{};
};

// Creates a panel with Parent's device wrappers, sets its bounds, applies
// Style and only then gives it its parent.
void CreateD2DPanel(TD2DPanel*& Panel, TD2DControl* Parent, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                    const TPanelStyle& Style);

namespace KvD2DUtils {
// The rectangle inside a control's margins, never of negative size.
struct TInnerRect {
  int32_t X, Y, W, H;
};
TInnerRect InnerRect(int32_t X, int32_t Y, const TD2DControl& C);
// Sets the colours of a quad strip built by the quad builders (order BL,
// TL, BR, TR) from a control's four corners.
void SetQuadCornerColors(TD2DVertex* V, uint32_t BL, uint32_t BR, uint32_t TL, uint32_t TR);
// The state block of a panel blend mode.
uint32_t BlendModeBlock(TDirect3D& D3D, uint8_t Mode);
// Texture coordinates of a pixel rectangle of Texture; zero without an
// image size.
TTexRect PixelRectToTex(const TD3DTexture* Texture, const TD2DRect& R);
}  // namespace KvD2DUtils
