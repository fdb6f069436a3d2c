#include "instruments/d2d_instrument.h"

#include <algorithm>
#include <cmath>

#include "engine3d/device/d2d_fonts.h"
#include "engine3d/device/d3d_textures.h"
#include "engine3d/device/direct3d.h"
#include "foundation/ini_file.h"
#include "instruments/instrument_panel.h"
#include "overlaygui/d2d_border_paint.h"
#include "overlaygui/d2d_desktop.h"
#include "overlaygui/d2d_panel.h"

KV_IMPLEMENT_CLASS(TD2DInstrument, TD2DForm)

using namespace KvD2DUtils;

namespace {
constexpr int32_t MinimumSize = 64;
// Pixels that stay on screen at the left, right and top edges, and at the
// bottom, where the margin is wider.
constexpr int32_t EdgeMargin = 32;
constexpr int32_t BottomMargin = 64;
constexpr uint32_t PlateColor = 0xFFFFFFFFu;
constexpr uint32_t LogoColor = 0xA0FFFFFFu;

int32_t RectWidth(const TD2DRect& R) { return R.Right - R.Left; }
int32_t RectHeight(const TD2DRect& R) { return R.Bottom - R.Top; }
}  // namespace

TD2DInstrument::TD2DInstrument(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                               const TD2DInstrumentStyle& Style)
    : TD2DForm(Direct3D, DirectInput, DirectSound) {
  SetColor(0xFFE1E1FEu);
  SetFontName(Style.FontName);
  FFormOptions &= uint8_t(~foSizeable);
  StaysInClientArea = true;
  if (FBgTexture && !Style.TextureFile.empty()) FBgTexture->SetFileName(Style.TextureFile);
  SetBorder(Style.Border);
  FaceColors = {Style.FaceColorTopLeft, Style.FaceColorBottomLeft, Style.FaceColorTopRight,
                Style.FaceColorBottomRight};
  if (Direct3D) {
    TD2DFontManager& fonts = Direct3D->FontManager();
    Fonts[ifText] = fonts.GetFont(Style.TextFont);
    Fonts[ifDigitsLarge] = fonts.GetFont(Style.DigitFontLarge);
    Fonts[ifDigitsSmall] = fonts.GetFont(Style.DigitFontSmall);
    Fonts[ifTextSmall] = fonts.GetFont(Style.TextFontSmall);
  }
  LogoRect = Style.PlateRects[ipLogo];

  FCloseButton = new TD2DImageButton(Direct3D, DirectInput, DirectSound);
  FCloseButton->SetBounds(10, 7, 7, 7);
  FCloseButton->ApplyStyle(Style.CloseButton);
  FCloseButton->OnClick = [this](TD2DControl* Sender, uint8_t Shift) { CloseButtonClick(Sender, Shift); };
  if (!Style.TextureFile.empty()) FCloseButton->SetImageFile(Style.TextureFile);
  FCloseButton->SetParent(this);
}

TD2DInstrument::~TD2DInstrument() {
  for (auto& f : Fonts) f.reset();
  DestroyTree();
}

void TD2DInstrument::RemoveChild(TD2DComponent* Child) {
  if (Child == FCloseButton) FCloseButton = nullptr;
  TD2DForm::RemoveChild(Child);
}

void TD2DInstrument::CreateDeviceObjects() {
  TD2DForm::CreateDeviceObjects();
  // After a change of the back buffer the instrument comes back onto a
  // smaller screen.
  int32_t l = FLeft, t = FTop;
  ClampPosition(l, t);
  SetBounds(l, t, FWidth, FHeight);
}

void TD2DInstrument::ClampPosition(int32_t& ALeft, int32_t& ATop) {
  const TD2DControl* parent = ParentControl();
  // Clamping to a desktop with no screen yet would send every instrument
  // to the corner for good.
  if (!parent || (Desktop() && !Desktop()->HasScreen())) return;
  if (ALeft < EdgeMargin - FWidth)
    ALeft = EdgeMargin - FWidth;
  else if (ALeft > parent->Width() - EdgeMargin)
    ALeft = parent->Width() - EdgeMargin;
  if (ATop < EdgeMargin - FHeight)
    ATop = EdgeMargin - FHeight;
  else if (ATop > parent->Height() - BottomMargin)
    ATop = parent->Height() - BottomMargin;
}

void TD2DInstrument::ConstrainBounds(int32_t& ALeft, int32_t& ATop, int32_t& AWidth, int32_t& AHeight) {
  if (AWidth < MinimumSize) AWidth = MinimumSize;
  if (AHeight < MinimumSize) AHeight = MinimumSize;
  ClampPosition(ALeft, ATop);
}

void TD2DInstrument::Moved() {
  TD2DForm::Moved();
  Invalidate();
}

void TD2DInstrument::Resized() {
  TD2DForm::Resized();
  Invalidate();
}

void TD2DInstrument::UpdateVertices(int32_t X, int32_t Y) {
  TD2DForm::UpdateVertices(X, Y);
  // The face fills the frame up to its ring, so that the buttons along the
  // bottom, the close button and the name plate lie on it too: on a face
  // inset further they stood on the view, which showed around and between
  // them. The ring and the logo keep their translucency.
  const int32_t r = InstrumentFrameRing;
  BuildQuadVertices(FFaceVertices, float(X + r), float(Y + r), float(FWidth - 2 * r), float(FHeight - 2 * r), 0);
  SetQuadCornerColors(FFaceVertices, FaceColors[1], FaceColors[3], FaceColors[0], FaceColors[2]);

  const TD3DTexture* texture = FBgTexture.get();
  const int32_t pw = RectWidth(PlateRect), ph = RectHeight(PlateRect);
  TD2DVertex* v = BuildTexturedQuadTriangles(FDecorationVertices, float(X + FWidth - pw - 10), float(Y + 6),
                                             float(pw), float(ph), PlateColor, PixelRectToTex(texture, PlateRect));
  const int32_t lw = RectWidth(LogoRect), lh = RectHeight(LogoRect);
  const int32_t lx = X + int32_t(std::lround(double(FWidth) / 2 - double(lw) / 2));
  BuildTexturedQuadTriangles(v, float(lx), float(Y + FHeight - 30), float(lw), float(lh), LogoColor,
                             PixelRectToTex(texture, LogoRect));
}

void TD2DInstrument::Paint(int32_t X, int32_t Y) {
  // The form's own background quad is never drawn: its texture holds the
  // plate and the logo.
  TDirect3D* d3d = Direct3D();
  if (!d3d) return;
  d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, FFaceVertices);
  if (FBorder) DrawCtrlBorder(FBorder, X, Y, FWidth, FHeight);
  if (FBgTexture && FBgTexture->DeviceInterface()) {
    d3d->ApplyInternalBlock(TD3DInternalBlock::TexturedBlock);
    d3d->SetTexture(0, FBgTexture.get());
  } else {
    d3d->ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  }
  d3d->DrawPrimitiveCtrl(D3DPT_TRIANGLELIST, 4, FDecorationVertices);
}

void TD2DInstrument::MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) {
  TD2DForm::MouseDown(Button, Shift, X, Y);
  // Shift, Ctrl and Alt are not looked at; another mouse button held is.
  const uint8_t buttons = Shift & (ssLeft | ssRight | ssMiddle);
  if (!(FControlState & csSizing) && Button == mbLeft && buttons == ssLeft) BeginDrag();
}

void TD2DInstrument::SetFaceColors(uint32_t TopLeft, uint32_t BottomLeft, uint32_t TopRight, uint32_t BottomRight) {
  FaceColors = {TopLeft, BottomLeft, TopRight, BottomRight};
  Invalidate();
}

int32_t TD2DInstrument::PanelIndex() const {
  if (!Panel) return 0;
  for (int32_t i = 0; i < InstrumentCount; ++i)
    if (Panel->GetInstrument(i) == this) return i;
  return 0;
}

void TD2DInstrument::SetDisplayUnits(TUnitCode Distance, TUnitCode Depth, TUnitCode Speed, TUnitCode Temperature,
                                     TUnitCode Mass, TUnitCode Volume) {
  DisplayUnits = {Distance, Depth, Speed, Temperature, Mass, Volume};
}

void TD2DInstrument::CloseButtonClick(TD2DControl*, uint8_t) { Close(1); }

void TD2DInstrument::LoadSettings(TKorvaalIniFile& Ini, const std::string& Section) {
  SetVisible(Ini.ReadBool(Section, "Visible", false));
  // Instruments without saved settings open as a cascade.
  const int32_t i = PanelIndex();
  // Within what a screen holds before any edge is computed from them: the
  // file may give any 32-bit value, and Left + Width would overflow.
  constexpr int32_t kReach = 32767;
  const int32_t l = std::clamp(Ini.ReadInteger(Section, "Left", 16 * i + 16), -kReach, kReach);
  const int32_t t = std::clamp(Ini.ReadInteger(Section, "Top", 8 * i + 16), -kReach, kReach);
  int32_t w = FWidth, h = FHeight;
  if (FFormOptions & foSizeable) {
    w = std::clamp(Ini.ReadInteger(Section, "Width", w), 0, kReach);
    h = std::clamp(Ini.ReadInteger(Section, "Height", h), 0, kReach);
  }
  SetBounds(l, t, w, h);
  if (FDesktop) FDesktop->KeepInClientArea(this);
}

void TD2DInstrument::SaveSettings(TKorvaalIniFile& Ini, const std::string& Section, bool) {
  Ini.WriteBool(Section, "Visible", Visible());
  Ini.WriteInteger(Section, "Left", FLeft);
  Ini.WriteInteger(Section, "Top", FTop);
  if (FFormOptions & foSizeable) {
    Ini.WriteInteger(Section, "Width", FWidth);
    Ini.WriteInteger(Section, "Height", FHeight);
  }
}
