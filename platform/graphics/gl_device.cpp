/*
 * Implements a Direct3D 8 style graphics system on OpenGL's compatibility pipeline. The system
 * object reads the limits of one GL context into caps and a mode list, then gives that context to
 * the devices it creates. Devices take turns with it: one that finds another user there sends its
 * state again. A draw turns dirty flags into GL state through a cache that drops repeated values,
 * picks a vertex program, uploads changed data and renders into an off-screen frame buffer.
 * Presenting blits that buffer to the window. GL work needs the context current, so device entry
 * points check this first.
 */
#include "platform/graphics/gl_device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/graphics/device_base.h"
#include "platform/graphics/gl_calls.h"
#include "platform/graphics/gl_programs.h"
#include "platform/graphics/gl_state_cache.h"
#include "platform/graphics/image_file.h"
#include "platform/graphics/recording_device.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

namespace {

// ---------------------------------------------------------------- EGL

class TEglContext final : public IGLContext {
 public:
  // Releases the context before destroying it, because EGL puts off the destruction of a context
  // that is still current. A failed Open leaves FDisplay or FContext at the EGL_NO_ values, and
  // the checks then skip what was not made.
  ~TEglContext() override {
    if (FDisplay != EGL_NO_DISPLAY) {
      if (eglGetCurrentContext() == FContext) eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (FContext != EGL_NO_CONTEXT) eglDestroyContext(FDisplay, FContext);
      // The display stays initialised for the process: terminating it
      // unloads the driver, which the next context would load again.
    }
  }

  // Tries Mesa's surfaceless platform, then the default display; the second try covers a missing
  // entry point as well as a display that does not initialise. Nothing is undone here on failure:
  // the destructor frees whatever exists by then, so the caller may simply drop the object.
  bool Open(std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) FDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (FDisplay == EGL_NO_DISPLAY || !eglInitialize(FDisplay, nullptr, nullptr)) {
      FDisplay = eglGetDisplay(EGL_DEFAULT_DISPLAY);
      if (FDisplay == EGL_NO_DISPLAY || !eglInitialize(FDisplay, nullptr, nullptr)) {
        // Cleared so that the destructor makes no EGL calls on a display that was not initialised.
        FDisplay = EGL_NO_DISPLAY;
        error = "no EGL display (neither Mesa's surfaceless platform nor the default display)";
        return false;
      }
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
      error = "EGL cannot bind the OpenGL API";
      return false;
    }
    // Robust buffer access first: indexed draws trust the caller's vertex
    // range, and a robust context answers an index past it with zeros
    // instead of reading outside the buffer.
    const EGLint versions[][2] = {{4, 5}, {3, 3}, {3, 2}};
    // Six attempts at most: three versions with robust access, then the same three without.
    // Robustness ranks above version, so a driver that grants a robust 3.3 but only a plain 4.5
    // ends up with the robust 3.3 request.
    for (const bool robust : {true, false}) {
      for (auto& v : versions) {
        // EGL stops reading at the first EGL_NONE. Without robustness that is the seventh element,
        // so the EGL_TRUE behind it is ignored and one array serves both rounds.
        const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, v[0], EGL_CONTEXT_MINOR_VERSION, v[1],
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                robust ? EGL_CONTEXT_OPENGL_ROBUST_ACCESS : EGL_NONE, EGL_TRUE, EGL_NONE};
        // The context is made current without an EGL surface and draws into frame buffer objects,
        // so it needs no configuration to match a surface.
        FContext = eglCreateContext(FDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
        if (FContext != EGL_NO_CONTEXT) break;
      }
      if (FContext != EGL_NO_CONTEXT) break;
    }
    if (FContext == EGL_NO_CONTEXT) {
      error = "EGL cannot create an OpenGL compatibility context without a configuration";
      return false;
    }
    if (!MakeCurrent()) {
      error = "EGL cannot make a context current without a surface";
      return false;
    }
    return true;
  }

  // Asks EGL which context is current instead of remembering it, so the answer stays right after
  // other code has switched contexts. EGL keeps the current context per thread, so the result
  // holds for the calling thread.
  bool MakeCurrent() override {
    if (eglGetCurrentContext() == FContext) return true;
    return eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, FContext) == EGL_TRUE;
  }

  // There is no screen to ask, so a fixed mode is reported. TGLSystem builds its mode list from
  // it, which makes 1920x1080 the largest full-screen size an off-screen system accepts.
  D3DDISPLAYMODE DesktopMode() const override { return D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8}; }

 private:
  EGLDisplay FDisplay = EGL_NO_DISPLAY;
  EGLContext FContext = EGL_NO_CONTEXT;
};

// Compares whole names from the indexed list, so a name that is the beginning of a longer one
// cannot match by accident. It needs a current context and makes up to one GL call per extension;
// the system keeps its answers in TGLInfo instead of asking again.
bool HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i)
    if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0) return true;
  return false;
}

}  // namespace

// Recognises Mesa's CPU rasterisers by a case-sensitive substring of the GL_RENDERER text.
// TGLSystem uses the answer to leave anisotropic filtering off.
bool IsSoftwareRenderer(const std::string& renderer) {
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
}

namespace {

// What the system learned from the context at start; a device keeps its own copy. MaxAniso stays
// at 1 when anisotropic filtering is off, because its limit is then not queried.
struct TGLInfo {
  std::string Renderer, Version, Vendor;
  bool Anisotropy = false, S3TC = false;
  GLint MaxLights = 8, MaxUnits = 8, MaxTexture = 4096;
  float MaxAniso = 1;
};

// Unpacks 0xAARRGGBB into red, green, blue and alpha from 0 to 1. For example 0x80FF0000 gives (1,
// 0, 0, 0.502), since 128 / 255 is 0.502.
void Rgba(D3DCOLOR c, float out[4]) {
  out[0] = float((c >> 16) & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float(c & 0xFF) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

// The default branch serves D3DPT_TRIANGLEFAN, so a value outside the enumeration is drawn as a
// fan too.
GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// Indexed by the D3DCMP value, 1 (never) to 8 (always); 4, less or equal, gives GL_LEQUAL. Entry 0
// is no D3DCMP value and maps to GL_ALWAYS, as do values above 8, so an odd state lets pixels pass
// instead of reading beyond the table.
GLenum CompareFunc(uint32_t f) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? map[f] : GL_ALWAYS;
}

// D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA set source and destination together and
// cannot be mapped one at a time. They fall to GL_ONE here, and ApplyRenderStates replaces the
// pair afterwards.
GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// Indexed by the D3DSTENCILOP value, 1 to 8; 0 and values above 8 keep the stencil. Entries 4 and
// 5 saturate while 7 and 8 wrap: in an 8-bit buffer 255 incremented stays 255 with the former and
// becomes 0 with the latter.
GLenum StencilOp(uint32_t op) {
  static const GLenum map[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? map[op] : GL_KEEP;
}

// D3DTADDRESS_WRAP and unknown values both end at GL_REPEAT. Clamping uses the edge variant, so
// that filtering at the rim does not mix in the border colour.
GLenum AddressMode(uint32_t a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// The GL texture format of a layer format: internal format, pixel format,
// type. DXTn levels are decoded to 32-bit pixels first.
struct TGLFormat {
  // Bytes is the size of one source pixel. UploadTexture divides a level's pitch by it, because GL
  // wants row lengths in pixels.
  GLint Internal;
  GLenum Format, Type;
  uint32_t Bytes;
};

// The _REV types read a pixel as one integer with alpha in the top bits, the layout of D3D's
// colour formats, so no channels need swapping. The X formats take an internal format without
// alpha, so GL samples alpha as 1 whatever the unused bits hold. The default serves A8R8G8B8 and
// also DXT levels that were decoded to 32 bits.
TGLFormat GLFormatOf(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    case D3DFMT_R5G6B5: return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case D3DFMT_X1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case D3DFMT_A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case D3DFMT_A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    case D3DFMT_X4R4G4B4: return {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    case D3DFMT_A8: return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, 1};
    case D3DFMT_L8: return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1};
    case D3DFMT_A8L8: return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
  }
}

// Sampler state of one texture as last sent, to skip redundant calls.
struct TSamplerKey {
  uint32_t Values[8];
  bool operator==(const TSamplerKey& o) const { return std::memcmp(Values, o.Values, sizeof Values) == 0; }
};

// Standard modes offered below the desktop.
constexpr uint32_t CommonModes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                       {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
                                       {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
                                       {2560, 1440}, {2560, 1600}, {3840, 2160}};

// CheckDeviceFormat, CheckDepthStencilMatch and CreateTargets share this list, so a depth format
// reported as available is one CreateTargets can map to a renderbuffer format. A new entry here
// needs a case there, or it gets plain 24-bit depth.
bool DepthFormatSupported(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}
bool BackBufferFormatSupported(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5;
}

// Full screen takes one of the enumerated modes, named by an explicit
// size and a 32-bit format (UNKNOWN stands for the desktop's X8R8G8B8).
// Windowed parameters always pass here.
HRESULT CheckFullScreenMode(const D3DPRESENT_PARAMETERS& p, const std::vector<D3DDISPLAYMODE>& modes) {
  if (p.Windowed) return D3D_OK;
  if (p.BackBufferFormat != D3DFMT_UNKNOWN && p.BackBufferFormat != D3DFMT_X8R8G8B8 &&
      p.BackBufferFormat != D3DFMT_A8R8G8B8)
    return D3DERR_NOTAVAILABLE;
  // The match is on size alone and must be exact: 1024x700 is refused. A zero size is compared
  // like the rest, because callers run this check before a zero is filled in from the window's
  // client area.
  for (const D3DDISPLAYMODE& m : modes)
    if (m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight) return D3D_OK;
  return D3DERR_INVALIDCALL;
}

// Moves the presentation from one window state to the next: a window that
// was full screen and is no longer the full-screen one goes back to its
// windowed placement, then the new window takes the new form. On refusal
// the old state is put back.
bool SwitchPresentation(TGfxWindow* from, bool fromFull, TGfxWindow* to, bool toFull) {
  // The old window gives up full screen when it had it and either another window takes over or the
  // same one goes windowed. Staying full screen in the same window is left alone, which avoids a
  // drop to windowed form in between.
  const bool leave = from && fromFull && (from != to || !toFull);
  if (leave) from->SetFullScreen(false);
  // A null window has nothing to change and counts as success; that is the case of an off-screen
  // device.
  if (!to || to->SetFullScreen(toFull)) return true;
  if (leave) from->SetFullScreen(true);
  return false;
}

// ---------------------------------------------------------------- device

// Which device last used a context that several devices share: a device
// that finds another one there binds its own frame buffer and forgets the
// GL state it believed sent.
struct TGLContextShare {
  // Compared with a device's address, not dereferenced. Null matches no device, so the next one to
  // use the context sets everything up again; DoPresent relies on this after the window layer has
  // had the context.
  const void* User = nullptr;
};

// The vertex arrays as last specified, so that draws from the same stream
// in the same format specify nothing.
struct TArrayKey {
  GLuint Buffer = 0;
  const uint8_t* Base = nullptr;
  uint32_t Stride = 0, FVF = 0;
  bool Position4 = false;
  // The coordinate set chosen by each stage is part of the key, because remapping a set moves the
  // pointers even when buffer and format stay the same.
  std::array<uint8_t, GfxMaxTextureStages> Sets{};
  bool Valid = false;
  // Both sides must be valid, so a key that was reset matches nothing. Clearing Valid is therefore
  // enough to have the pointers specified again.
  bool operator==(const TArrayKey& o) const {
    return Valid && o.Valid && Buffer == o.Buffer && Base == o.Base && Stride == o.Stride && FVF == o.FVF &&
           Position4 == o.Position4 && Sets == o.Sets;
  }
};

// The GL calls the layer made, by kind, from the interposer's count.
TGLCallCount Since(const TGLCallCount& start) {
  // GLCallCount is a running total, so a frame's share is the difference from the value noted at
  // its start.
  const TGLCallCount& now = GLCallCount;
  return TGLCallCount{now.Calls - start.Calls, now.Draws - start.Draws, now.Reads - start.Reads};
}

void AddGLCounts(TGfxFrameStats& s, const TGLCallCount& c) {
  s.GLCalls = uint32_t(c.Calls);
  // State calls are what remains after draws and reads: 500 calls with 40 draws and 1 read leave
  // 459.
  s.GLStateCalls = uint32_t(c.Calls - c.Draws - c.Reads);
}

class TGLDevice final : public TGfxDeviceBase {
 public:
  TGLDevice(std::shared_ptr<IGLContext> context, std::shared_ptr<TGLContextShare> share, const TGLInfo& info,
            const D3DCAPS8& caps, uint32_t adapter, D3DDEVTYPE type, uint32_t flags,
            std::vector<D3DDISPLAYMODE> modes)
      : TGfxDeviceBase(caps, adapter, type, flags), FContext(std::move(context)), FShare(std::move(share)),
        FInfo(info), FModes(std::move(modes)) {
    FDisplayMode = FContext->DesktopMode();
  }

  ~TGLDevice() override {
    // GL objects can be deleted only with the context current. Without it no GL call is made: the
    // link is cut and the programs are let go without deletion.
    if (Current()) {
      DetachResources();
      DestroyTargets();
      if (FWhite) glDeleteTextures(1, &FWhite);
      FPrograms.Release();
    } else {
      FLink->Device = nullptr;
      FPrograms.Abandon();
    }
    // A later device may be allocated at this very address. If User still held it, Current would
    // take the context as already set up for the new device and skip InitFixedState.
    if (FShare->User == this) FShare->User = nullptr;
  }

  // Current already runs InitFixedState once, before there are targets, so it is repeated after
  // CreateTargets to bind the new frame buffer. The parameters are adopted only after
  // CreateTargets has accepted them.
  HRESULT Create(const D3DPRESENT_PARAMETERS& params) {
    if (!Current()) return D3DERR_NOTAVAILABLE;
    HRESULT hr = CreateTargets(params);
    if (Failed(hr)) return hr;
    AdoptParameters(params);
    SetDefaultStates();
    InitFixedState();
    // The programs every frame needs must build here, not at the first draw.
    if (!FPrograms.Use(TGLProgramKey{true, false, 1, 0}) || !FPrograms.Use(TGLProgramKey{false, true, 1, 1})) {
      FCreateError = FPrograms.Error();
      return D3DERR_NOTAVAILABLE;
    }
    // Counting starts here, so the calls made during creation do not show up in the first frame's
    // figures.
    FFrameStart = GLCallCount;
    return D3D_OK;
  }
  const std::string& CreateError() const { return FCreateError; }

  TGfxFrameStats GetCurrentFrameStats() const override {
    // Works on a copy: the GL figures are those at the moment of asking and are not written back
    // to FStats.
    TGfxFrameStats s = FStats;
    AddGLCounts(s, Since(FFrameStart));
    return s;
  }
  TGfxFrameStats GetLastFrameStats() const override { return FLastFrameStats; }

  HRESULT ReadBackBuffer(std::vector<D3DCOLOR>& pixels, uint32_t& width, uint32_t& height) override {
    width = FBackBufferDesc.Width;
    height = FBackBufferDesc.Height;
    // Sized and zeroed before the context check, so a caller on a lost device still gets a
    // full-size block of zeros along with the error.
    pixels.assign(size_t(width) * height, 0);
    if (!Current()) return D3DERR_DEVICELOST;
    FCache.BindFramebuffer(GL_READ_FRAMEBUFFER, FFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    std::vector<D3DCOLOR> rows(pixels.size());
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    // The renderbuffer can store alpha even when the back buffer format has none. Such pixels are
    // returned as opaque, so whatever draws left in that channel does not reach the caller.
    const bool opaque = FBackBufferDesc.Format != D3DFMT_A8R8G8B8;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // GL delivers the bottom row first, while the result starts at the top: at height 480, y =
        // 0 reads row 479.
        D3DCOLOR c = rows[size_t(height - 1 - y) * width + x];
        pixels[size_t(y) * width + x] = opaque ? (c | 0xFF000000u) : c;
      }
    return D3D_OK;
  }

  // Full screen needs one of the enumerated modes; the window changes its
  // form before the base resolves a zero size from its client area, and
  // takes its old form back when the reset fails.
  HRESULT Reset(D3DPRESENT_PARAMETERS& params) override {
    // Calls the base refuses anyway must not move the window.
    if (FLostState == TGfxLostState::Lost || FInScene || DefaultPoolResourceCount() > 0)
      return TGfxDeviceBase::Reset(params);
    // Comes before the window is touched, so refused parameters leave it in its present form.
    HRESULT hr = CheckFullScreenMode(params, FModes);
    if (Failed(hr)) return hr;
    TGfxWindow* oldWindow = FParams.hDeviceWindow;
    const bool oldFull = !FParams.Windowed;
    TGfxWindow* newWindow = params.hDeviceWindow;
    const bool newFull = !params.Windowed;
    if (!SwitchPresentation(oldWindow, oldFull, newWindow, newFull)) return D3DERR_NOTAVAILABLE;
    hr = TGfxDeviceBase::Reset(params);
    // The swapped arguments undo the switch: the new window gives up full screen if it had it, and
    // the old one returns to its former state. The caller still gets the base's error, whatever
    // comes of the undoing.
    if (Failed(hr)) SwitchPresentation(newWindow, newFull, oldWindow, oldFull);
    return hr;
  }

 protected:
  HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) override {
    if (!Current()) return D3DERR_DEVICELOST;
    // The old targets go first, so old and new need not fit in video memory together. The price is
    // that a failure has to rebuild them from FParams, which still holds the old parameters at
    // this point.
    DestroyTargets();
    HRESULT hr = CreateTargets(params);
    if (Failed(hr)) {
      // Keep a usable back buffer of the old parameters.
      CreateTargets(FParams);
      InitFixedState();
      return hr;
    }
    InitFixedState();
    return D3D_OK;
  }

  HRESULT DoClear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override {
    if (!Current()) return D3DERR_DEVICELOST;
    float c[4];
    Rgba(color, c);
    if (Call(GL_COLOR_CLEAR_VALUE, Bits(c[0]), Bits(c[1]), Bits(c[2]), Bits(c[3]))) glClearColor(c[0], c[1], c[2], c[3]);
    const float depth = std::clamp(z, 0.0f, 1.0f);
    if (Call(GL_DEPTH_CLEAR_VALUE, Bits(depth))) glClearDepth(depth);
    if (Call(GL_STENCIL_CLEAR_VALUE, stencil & 0xFF)) glClearStencil(GLint(stencil & 0xFF));
    // GL's clear obeys the write masks and D3D's does not, so they are opened first. Otherwise a
    // preceding draw with depth writes off would leave the depth buffer uncleared.
    ColorMask(15);
    DepthMask(true);
    StencilMask(0xFF);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    FCache.Enable(GL_SCISSOR_TEST, true);
    const D3DVIEWPORT8& vp = FState.Viewport;
    const int32_t vx1 = int32_t(vp.X), vy1 = int32_t(vp.Y), vx2 = int32_t(vp.X + vp.Width),
                  vy2 = int32_t(vp.Y + vp.Height);
    // Without rectangles the loop still runs once and clears the whole viewport; rects is then not
    // read and may be null. Given rectangles are cut to the viewport, and one with nothing left is
    // skipped.
    for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
      int32_t x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
      if (count) {
        x1 = std::max(x1, rects[i].x1), y1 = std::max(y1, rects[i].y1);
        x2 = std::min(x2, rects[i].x2), y2 = std::min(y2, rects[i].y2);
      }
      if (x2 <= x1 || y2 <= y1) continue;
      // GL counts rows from the bottom: in a back buffer 600 rows high, a rectangle from y 100 to
      // 200 starts at GL row 600 - 200 = 400 and is 100 high.
      Scissor(x1, GLint(FBackBufferDesc.Height) - y2, x2 - x1, y2 - y1);
      glClear(mask);
    }
    // The masks and the scissor box go back to the states' values at the
    // next draw (only those that differ are sent).
    FDirty |= gdRender | gdViewport;
    return D3D_OK;
  }

  HRESULT DoPresent() override {
    if (!Current()) return D3DERR_DEVICELOST;
    FLastFrameStats = FLastStats;
    AddGLCounts(FLastFrameStats, Since(FFrameStart));
    TGfxWindow* window = FParams.hDeviceWindow;
    if (!window) {
      // Off screen, Present waits for the frame as a swap would.
      glFinish();
      FFrameStart = GLCallCount;
      return D3D_OK;
    }
    unsigned target = 0;
    if (window->BeginPresent(target)) {
      // These calls go to GL past FCache. The cache is wrong afterwards, which is acceptable
      // because User is cleared below and Current then runs InitFixedState before the next GL
      // work. The scissor test has to be off, since it would clip the blit.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, FFramebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
      glDisable(GL_SCISSOR_TEST);
      // The whole back buffer is stretched over the client area, so a window of another size shows
      // a scaled picture, smoothed by GL_LINEAR. Both boxes run upwards from (0, 0), so the
      // picture is not flipped.
      glBlitFramebuffer(0, 0, GLint(FBackBufferDesc.Width), GLint(FBackBufferDesc.Height), 0, 0,
                        window->ClientWidth(), window->ClientHeight(), GL_COLOR_BUFFER_BIT, GL_LINEAR);
      window->EndPresent();
      // The window layer had the context: nothing of what was sent is
      // known to hold any longer.
      FContextCurrent = false;
      FShare->User = nullptr;
    }
    FFrameStart = GLCallCount;
    return D3D_OK;
  }

  void DoFlush() override {
    if (Current()) glFlush();
  }

  void DoForgetTexture(TGfxTextureImpl* t) override {
    if (t->GLName && Current()) {
      glDeleteTextures(1, &t->GLName);
      // Units that held it now hold texture 0.
      for (uint32_t i = 0; i < GfxMaxTextureStages; ++i)
        FCache.Forget(TGLStateCache::Key(TGLStateCache::kBinding, i, GL_TEXTURE_2D));
    }
    // A zero name makes the next UploadTexture create a new GL texture and send its levels from
    // the start.
    t->GLName = 0;
    // The map is keyed by address. An entry left behind would be taken for the sampler state of a
    // new texture that lands at the same address, and its parameters would not be sent.
    FSamplers.erase(t);
  }

  void DoForgetBuffer(TGfxBufferData* b) override {
    if (b->GLName && Current()) {
      glDeleteBuffers(1, &b->GLName);
      // Deleting a bound buffer makes GL fall back to buffer 0, so the remembered bindings no
      // longer hold.
      FCache.Forget(TGLStateCache::Key(TGLStateCache::kBinding, 0, GL_ARRAY_BUFFER));
      FCache.Forget(TGLStateCache::Key(TGLStateCache::kBinding, 0, GL_ELEMENT_ARRAY_BUFFER));
      // GL may give the deleted name to the next buffer. A key still valid would match that one,
      // and the draw would keep pointers to storage that is gone.
      FArrays.Valid = false;
    }
    b->GLName = 0;
  }

  HRESULT DoDraw(const TDrawCall& call) override;

 private:
  // Has to come before GL work in an entry point. It settles two things: that the context is
  // current, and that this device was its last user. FContextCurrent remembers the first until
  // DoPresent clears it, so the usual call costs two comparisons.
  bool Current() {
    if (!FContextCurrent) {
      FContextCurrent = FContext->MakeCurrent();
      if (!FContextCurrent) return false;
    }
    if (FShare->User != this) {
      // Another device (or the window layer) used the context since.
      FShare->User = this;
      InitFixedState();
    }
    return true;
  }

  static uint32_t Bits(float f) { return TGLStateCache::Bits(f); }
  // Tells whether the GL call has to be made, that is, whether the values differ from those last
  // noted under this name. A caller that gets true must send them, or cache and GL drift apart.
  // The name is a mere key, and values sent together share one: GL_STENCIL_FAIL stands for all
  // three stencil operations.
  bool Call(GLenum name, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    return FCache.Changed(TGLStateCache::Key(TGLStateCache::kCall, 0, name), a, b, c, d);
  }
  void ColorMask(uint32_t rgba) {
    // Bits 0 to 3 are red, green, blue and alpha, the order of D3DRS_COLORWRITEENABLE: 7 writes
    // the colours and leaves alpha alone.
    if (Call(GL_COLOR_WRITEMASK, rgba)) glColorMask(rgba & 1, (rgba >> 1) & 1, (rgba >> 2) & 1, (rgba >> 3) & 1);
  }
  void DepthMask(bool on) {
    if (Call(GL_DEPTH_WRITEMASK, on)) glDepthMask(on ? GL_TRUE : GL_FALSE);
  }
  void StencilMask(uint32_t m) {
    if (Call(GL_STENCIL_WRITEMASK, m)) glStencilMask(m);
  }
  void Scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (Call(GL_SCISSOR_BOX, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h))) glScissor(x, y, w, h);
  }

  // The parameters are checked before a GL object is made, so a refusal there leaves nothing
  // behind; an incomplete frame buffer is cleaned up through DestroyTargets. The three names are
  // overwritten without being deleted, so old targets must be destroyed beforehand. Binding goes
  // past the cache, so InitFixedState has to follow.
  HRESULT CreateTargets(const D3DPRESENT_PARAMETERS& p) {
    if (!BackBufferFormatSupported(p.BackBufferFormat)) return D3DERR_NOTAVAILABLE;
    if (p.EnableAutoDepthStencil && !DepthFormatSupported(p.AutoDepthStencilFormat)) return D3DERR_NOTAVAILABLE;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384)
      return D3DERR_INVALIDCALL;
    // Discards errors left by earlier calls, so that the checks below speak of the allocations
    // made here.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &FFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
    glGenRenderbuffers(1, &FColor);
    glBindRenderbuffer(GL_RENDERBUFFER, FColor);
    glRenderbufferStorage(GL_RENDERBUFFER, p.BackBufferFormat == D3DFMT_R5G6B5 ? GL_RGB565 : GL_RGBA8,
                          GLsizei(p.BackBufferWidth), GLsizei(p.BackBufferHeight));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColor);
    if (p.EnableAutoDepthStencil) {
      // D3DFMT_D24X8 has no case of its own and keeps this value.
      GLenum internal = GL_DEPTH_COMPONENT24;
      switch (p.AutoDepthStencilFormat) {
        case D3DFMT_D16: internal = GL_DEPTH_COMPONENT16; break;
        case D3DFMT_D24S8: internal = GL_DEPTH24_STENCIL8; break;
        case D3DFMT_D32: internal = GL_DEPTH_COMPONENT32; break;
        default: break;
      }
      glGenRenderbuffers(1, &FDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, FDepth);
      glRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(p.BackBufferWidth), GLsizei(p.BackBufferHeight));
      // Fixed-point 32-bit depth is optional in GL. When the driver refuses it, floating-point
      // depth of the same width takes its place.
      if (glGetError() != GL_NO_ERROR && internal == GL_DEPTH_COMPONENT32)
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, GLsizei(p.BackBufferWidth),
                              GLsizei(p.BackBufferHeight));
      // The packed format must be attached as depth and stencil together, or the frame buffer
      // would have no stencil part.
      glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                internal == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, FDepth);
    }
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const bool memory = glGetError() == GL_OUT_OF_MEMORY;
    if (!ok) {
      DestroyTargets();
      return memory ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
  }

  // Zeroing the names makes a second call harmless. The cache is emptied because the bind and the
  // deletions changed GL bindings without its knowledge.
  void DestroyTargets() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (FFramebuffer) glDeleteFramebuffers(1, &FFramebuffer);
    if (FColor) glDeleteRenderbuffers(1, &FColor);
    if (FDepth) glDeleteRenderbuffers(1, &FDepth);
    FFramebuffer = FColor = FDepth = 0;
    FCache.Invalidate();
  }

  // GL state the device keeps as it is (clip space z 0..1, the first
  // vertex giving the colour of flat-shaded primitives, clockwise front
  // faces, byte-aligned uploads), its own frame buffer bound, and nothing
  // else known to be sent: the next draw sends what it needs. At creation,
  // after a reset, and whenever the context was used by someone else.
  void InitFixedState() {
    // Comes before the bind: a remembered binding of the same name would make the cache suppress
    // it.
    FCache.Invalidate();
    FCache.BindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A white texel stands in for a missing texture, so modulating with it changes nothing. It is
    // made once and survives resets. The nearest filters matter: GL's default minification filter
    // expects mipmaps, and this texture has one level.
    if (!FWhite) {
      glGenTextures(1, &FWhite);
      glBindTexture(GL_TEXTURE_2D, FWhite);
      const uint32_t white = 0xFFFFFFFFu;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      FCache.Forget(TGLStateCache::Key(TGLStateCache::kBinding, 0, GL_TEXTURE_2D));
    }
    // Together these lines send the next draw down the full set-up path of DoDraw, with matrices
    // and array pointers specified anew.
    FDirty = gdAll;
    FDrawFVF = ~0u;
    FArrays.Valid = false;
    FMatricesValid = false;
    FTexMatrixValid.fill(false);
    // Texture parameters live in the textures: another device does not
    // touch this device's textures, a reset keeps them.
  }

  void ApplyRenderStates();
  void ApplyDrawStates(const TFVFLayout& layout, bool transformed, bool lighting);
  void ApplyViewport(bool transformed);
  void ApplyTransforms(bool worldIsIdentity);
  void ComputeLights();
  void ComputeUniforms(const TFVFLayout& layout);
  void ApplyStages(const TFVFLayout& layout);
  void SetCombiner(uint32_t stage, bool alpha, uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0);
  void ApplySampler(uint32_t stage, TGfxTextureImpl* t);
  void UploadTexture(uint32_t unit, TGfxTextureImpl* t);
  void UploadBuffer(TGfxBufferData* b, GLenum target);
  void SetPointers(const TFVFLayout& layout, GLuint buffer, const uint8_t* base, uint32_t stride, bool position4);
  HRESULT DrawBlended(const TDrawCall& call, const TFVFLayout& layout, GLenum mode);

  std::shared_ptr<IGLContext> FContext;
  std::shared_ptr<TGLContextShare> FShare;
  TGLInfo FInfo;
  // The system's full-screen modes.
  std::vector<D3DDISPLAYMODE> FModes;
  std::string FCreateError;
  bool FContextCurrent = false;
  GLuint FFramebuffer = 0, FColor = 0, FDepth = 0, FWhite = 0;
  TGLStateCache FCache;
  TGLVertexPrograms FPrograms;
  TGLVertexUniforms FUniforms{};
  // The vertex format of the last draw and its layout.
  uint32_t FDrawFVF = ~0u;
  bool FDrawTransformed = false;
  TFVFLayout FLayout;
  uint32_t FLayoutFVF = ~0u;
  // Stages in use (before the first disabled one) and the fog the vertex
  // program computes (see TGLProgramKey::Fog).
  uint8_t FUnits = 0, FFogKind = 0;
  TArrayKey FArrays;
  // FMatricesBlended notes whether the loaded model-view matrix leaves the world matrix out, so
  // that a switch between blended and ordinary draws can be recognised.
  bool FMatricesValid = false, FMatricesBlended = false;
  D3DMATRIX FProjectionSent{}, FModelViewSent{};
  std::array<bool, GfxMaxTextureStages> FTexMatrixValid{};
  std::array<D3DMATRIX, GfxMaxTextureStages> FTexMatrixSent{};
  // Kept per texture and not per stage, because GL stores these parameters in the texture object.
  std::map<TGfxTextureImpl*, TSamplerKey> FSamplers;
  // Kept between blended draws to reuse the memory. The vertex array pointers lead straight into
  // it, so its contents must stay put until the draw call has been made.
  std::vector<uint8_t> FScratch;
  std::vector<uint32_t> FScratchIndices;
  TGLCallCount FFrameStart;
  TGfxFrameStats FLastFrameStats;
};

void TGLDevice::ApplyRenderStates() {
  const auto& rs = FState.RS;
  // Without a depth buffer the test stays off, whatever the render state asks for.
  FCache.Enable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE && FParams.EnableAutoDepthStencil);
  DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
  if (Call(GL_DEPTH_FUNC, CompareFunc(rs[D3DRS_ZFUNC]))) glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
  const GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                : GL_FILL;
  if (Call(GL_POLYGON_MODE, fill)) glPolygonMode(GL_FRONT_AND_BACK, fill);
  const GLenum shade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH;
  if (Call(GL_SHADE_MODEL, shade)) glShadeModel(shade);
  // Front faces wind clockwise on the screen (glFrontFace(GL_CW)); CCW
  // culling removes the back, CW culling the front.
  const bool cull = rs[D3DRS_CULLMODE] == D3DCULL_CCW || rs[D3DRS_CULLMODE] == D3DCULL_CW;
  FCache.Enable(GL_CULL_FACE, cull);
  if (cull) {
    const GLenum face = rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_BACK : GL_FRONT;
    if (Call(GL_CULL_FACE_MODE, face)) glCullFace(face);
  }
  FCache.Enable(GL_ALPHA_TEST, rs[D3DRS_ALPHATESTENABLE] != 0);
  // The parameters of a disabled feature are not sent. Enabling it is a render state change that
  // leads through here again, and they follow then.
  if (rs[D3DRS_ALPHATESTENABLE]) {
    // D3D's reference runs from 0 to 255 and GL's from 0 to 1, so 51 becomes 0.2. Bits above the
    // low eight are ignored.
    const float ref = float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f;
    if (Call(GL_ALPHA_TEST_FUNC, CompareFunc(rs[D3DRS_ALPHAFUNC]), Bits(ref)))
      glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), ref);
  }
  FCache.Enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
    // These two factors name both sides at once, so they override the destination factor mapped
    // above.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    if (Call(GL_BLEND_SRC, src, dst)) glBlendFunc(src, dst);
    static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    // D3DBLENDOP runs from 1 to 5; 0 and larger values add.
    const GLenum op = rs[D3DRS_BLENDOP] <= 5 ? ops[rs[D3DRS_BLENDOP]] : GL_FUNC_ADD;
    if (Call(GL_BLEND_EQUATION, op)) glBlendEquation(op);
  }
  FCache.Enable(GL_DITHER, rs[D3DRS_DITHERENABLE] != 0);
  ColorMask(rs[D3DRS_COLORWRITEENABLE] & 15);
  // Of the supported depth formats only D24S8 has stencil bits. With the others the test stays off
  // and its parameters are not sent.
  const bool stencil = rs[D3DRS_STENCILENABLE] && FParams.AutoDepthStencilFormat == D3DFMT_D24S8;
  FCache.Enable(GL_STENCIL_TEST, stencil);
  if (stencil) {
    const GLenum func = CompareFunc(rs[D3DRS_STENCILFUNC]);
    if (Call(GL_STENCIL_FUNC, func, rs[D3DRS_STENCILREF], rs[D3DRS_STENCILMASK]))
      glStencilFunc(func, GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    const GLenum f = StencilOp(rs[D3DRS_STENCILFAIL]), zf = StencilOp(rs[D3DRS_STENCILZFAIL]),
                 p = StencilOp(rs[D3DRS_STENCILPASS]);
    if (Call(GL_STENCIL_FAIL, f, zf, p)) glStencilOp(f, zf, p);
    StencilMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  FCache.Enable(GL_POLYGON_OFFSET_FILL, rs[D3DRS_ZBIAS] != 0);
  if (rs[D3DRS_ZBIAS]) {
    // A larger bias has to bring a surface nearer, and GL does that for negative units: a bias of
    // 3 gives -3, and values above 16 count as 16. The slope factor is 0, so the shift does not
    // depend on the polygon's angle.
    const float units = -float(std::min<uint32_t>(rs[D3DRS_ZBIAS], 16));
    if (Call(GL_POLYGON_OFFSET_UNITS, Bits(units))) glPolygonOffset(0.0f, units);
  }
  const float pointSize = std::clamp(StateValueToFloat(rs[D3DRS_POINTSIZE]), 1.0f, 64.0f);
  if (Call(GL_POINT_SIZE, Bits(pointSize))) glPointSize(pointSize);
  // Fog: table fog is per pixel, from the eye depth the vertex program
  // hands on; vertex fog is computed per vertex by the program and
  // interpolated, GL's linear fog from 1 to 0 passing it through.
  FFogKind = 0;
  if (rs[D3DRS_FOGENABLE]) {
    const uint32_t table = rs[D3DRS_FOGTABLEMODE], vertex = rs[D3DRS_FOGVERTEXMODE];
    GLenum mode = GL_LINEAR;
    // With these values GL's formula (end - c) / (end - start) becomes c itself, so a factor of
    // 0.25 from the vertex program stays 0.25. Table fog replaces both with the real distances.
    float start = 1.0f, end = 0.0f;
    // Table fog is tested first and wins when both modes are set. FFogKind becomes 4 for it, and
    // 1, 2 or 3 for linear, exponential or squared exponential vertex fog; DoDraw puts the number
    // into the program key. With fog enabled but both modes off it stays 0, and ApplyDrawStates
    // keeps GL fog disabled.
    if (table != D3DFOG_NONE) {
      FFogKind = 4;
      mode = table == D3DFOG_LINEAR ? GL_LINEAR : table == D3DFOG_EXP ? GL_EXP : GL_EXP2;
      start = StateValueToFloat(rs[D3DRS_FOGSTART]);
      end = StateValueToFloat(rs[D3DRS_FOGEND]);
    } else if (vertex != D3DFOG_NONE) {
      FFogKind = vertex == D3DFOG_LINEAR ? 1 : vertex == D3DFOG_EXP ? 2 : 3;
    }
    if (FFogKind) {
      if (Call(GL_FOG_MODE, mode)) glFogi(GL_FOG_MODE, GLint(mode));
      if (Call(GL_FOG_START, Bits(start))) glFogf(GL_FOG_START, start);
      if (Call(GL_FOG_END, Bits(end))) glFogf(GL_FOG_END, end);
      const float density = StateValueToFloat(rs[D3DRS_FOGDENSITY]);
      if (Call(GL_FOG_DENSITY, Bits(density))) glFogf(GL_FOG_DENSITY, density);
      float c[4];
      Rgba(rs[D3DRS_FOGCOLOR], c);
      if (Call(GL_FOG_COLOR, Bits(c[0]), Bits(c[1]), Bits(c[2]), Bits(c[3]))) glFogfv(GL_FOG_COLOR, c);
    }
  }
}

// State that depends on the vertex format as well as on the render states.
void TGLDevice::ApplyDrawStates(const TFVFLayout& layout, bool transformed, bool lighting) {
  // Has to run after ApplyRenderStates, which works out the FFogKind read here.
  const auto& rs = FState.RS;
  // Pre-transformed vertices carry no fog here.
  FCache.Enable(GL_FOG, FFogKind != 0 && !transformed);
  // The specular colour is added after the stages: the lit one, or the
  // vertex's own without lighting.
  FCache.Enable(GL_COLOR_SUM, rs[D3DRS_SPECULARENABLE] && (lighting || layout.Specular >= 0));
}

void TGLDevice::ApplyViewport(bool transformed) {
  const D3DVIEWPORT8& vp = FState.Viewport;
  const GLint h = GLint(FBackBufferDesc.Height);
  FCache.Enable(GL_SCISSOR_TEST, true);
  // D3D places the viewport from the top, GL from the bottom: 100x50 at (10, 20) in a 600-row
  // buffer becomes x 10, y 600 - (20 + 50) = 530.
  Scissor(GLint(vp.X), h - GLint(vp.Y + vp.Height), GLsizei(vp.Width), GLsizei(vp.Height));
  GLint x = 0, y = 0;
  GLsizei w = GLsizei(FBackBufferDesc.Width), hh = GLsizei(FBackBufferDesc.Height);
  float zn = 0.0f, zf = 1.0f;
  if (!transformed) {
    // Pre-transformed vertices are in back-buffer pixels; the viewport
    // only clips them.
    x = GLint(vp.X), y = h - GLint(vp.Y + vp.Height), w = GLsizei(vp.Width), hh = GLsizei(vp.Height);
    zn = vp.MinZ, zf = vp.MaxZ;
  }
  if (Call(GL_VIEWPORT, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(hh))) glViewport(x, y, w, hh);
  if (Call(GL_DEPTH_RANGE, Bits(zn), Bits(zf))) glDepthRange(zn, zf);
}

void TGLDevice::ApplyTransforms(bool worldIsIdentity) {
  // Row-vector matrices loaded as they are give GL's column-vector
  // product the same result: load(W x V) = (W x V)^T. Eye space is
  // mirrored in z (and the projection mirrored back), so that GL's eye
  // space looks along -z: the non-local viewer (0, 0, 1) then points
  // towards the camera as in the original. Each matrix is sent only when
  // it differs from the one GL holds.
  D3DMATRIX mv = FState.View;
  // A blended draw has its vertices in world space already, so applying the world matrix here
  // would move them twice.
  if (!worldIsIdentity) {
    const D3DMATRIX& w = FState.World[0];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        mv.m[r][c] = w.m[r][0] * FState.View.m[0][c] + w.m[r][1] * FState.View.m[1][c] +
                     w.m[r][2] * FState.View.m[2][c] + w.m[r][3] * FState.View.m[3][c];
  }
  // Negating the third column here and the third row of the projection cancels out in the product,
  // so clip positions stay the same and only eye space is mirrored. Changing one without the other
  // would turn depth around.
  for (int r = 0; r < 4; ++r) mv.m[r][2] = -mv.m[r][2];
  D3DMATRIX proj = FState.Projection;
  for (int c = 0; c < 4; ++c) proj.m[2][c] = -proj.m[2][c];
  if (!FMatricesValid || std::memcmp(&proj, &FProjectionSent, sizeof proj) != 0) {
    FCache.MatrixMode(GL_PROJECTION);
    glLoadMatrixf(&proj.m[0][0]);
    FProjectionSent = proj;
  }
  if (!FMatricesValid || std::memcmp(&mv, &FModelViewSent, sizeof mv) != 0) {
    FCache.MatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&mv.m[0][0]);
    FModelViewSent = mv;
  }
  FMatricesValid = true;
  FMatricesBlended = worldIsIdentity;
}

// Eye space of the vertex program: the view's camera space mirrored in z.
inline void ToEye(const D3DMATRIX& v, const D3DVECTOR& p, float w, float out[3]) {
  // w is 1 for a point and 0 for a direction, which drops the translation row. The mirrored z has
  // to agree with the one in ApplyTransforms, or lights and vertices would lie in different
  // spaces.
  for (int c = 0; c < 3; ++c) out[c] = p.x * v.m[0][c] + p.y * v.m[1][c] + p.z * v.m[2][c] + w * v.m[3][c];
  out[2] = -out[2];
}

inline void Normalize(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is, which avoids a division by zero.
  if (l > 0.0f)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

// Packs the enabled lights without gaps: with slots 0 and 5 enabled they take places 0 and 1. When
// more are enabled than the program or the caps allow, the lower slots win. The vectors are stored
// in eye space, so the result depends on the view matrix as well as on the lights.
void TGLDevice::ComputeLights() {
  uint32_t n = 0;
  const uint32_t max = std::min<uint32_t>(GLMaxShaderLights, FCaps.MaxActiveLights);
  for (uint32_t i = 0; i < GfxLightSlots && n < max; ++i) {
    if (!FState.LightEnabled[i]) continue;
    const D3DLIGHT8& l = FState.Lights[i];
    // A light takes GLLightVec4s rows of four floats. Rows 0 to 6 are filled below: position,
    // diffuse, specular and ambient colour, attenuation with range, cone, and axis. The vertex
    // program has to read them in the same order.
    float(*u)[4] = &FUniforms.Lights[n * GLLightVec4s];
    float dir[3];
    ToEye(FState.View, l.Direction, 0.0f, dir);
    Normalize(dir);
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      // A directional light stores the direction towards the light, hence the minus signs, with w
      // 0. The other kinds store a position with w 1, so the last component tells the two apart.
      u[0][0] = -dir[0], u[0][1] = -dir[1], u[0][2] = -dir[2], u[0][3] = 0.0f;
    } else {
      ToEye(FState.View, l.Position, 1.0f, u[0]);
      u[0][3] = 1.0f;
    }
    // Copies red, green, blue and alpha as four adjacent floats, which relies on the colour
    // structure keeping that order.
    std::memcpy(u[1], &l.Diffuse.r, 16);
    std::memcpy(u[2], &l.Specular.r, 16);
    std::memcpy(u[3], &l.Ambient.r, 16);
    u[4][0] = l.Attenuation0, u[4][1] = l.Attenuation1, u[4][2] = l.Attenuation2;
    u[4][3] = l.Type == D3DLIGHT_DIRECTIONAL ? 0.0f : l.Range;
    // Full light inside the inner cone, none outside the outer one, and
    // ((rho - cos(phi / 2)) / (cos(theta / 2) - cos(phi / 2)))^falloff
    // between.
    const bool spot = l.Type == D3DLIGHT_SPOT;
    // Phi is clamped first and then bounds theta, so the inner cone cannot be wider than the outer
    // one.
    const float phi = std::clamp(l.Phi, 0.0f, float(M_PI)), theta = std::clamp(l.Theta, 0.0f, phi);
    u[5][0] = std::cos(theta * 0.5f), u[5][1] = std::cos(phi * 0.5f), u[5][2] = l.Falloff, u[5][3] = spot ? 1.0f : 0.0f;
    // Equal cones would make the divisor of the formula above zero. The inner cosine is then moved
    // up by one float step: with theta and phi both 1.0, both cosines are 0.8776 and the inner
    // becomes the next float above, which gives a hard edge.
    if (spot && u[5][0] <= u[5][1]) u[5][0] = std::nextafter(u[5][1], 2.0f);
    u[6][0] = dir[0], u[6][1] = dir[1], u[6][2] = dir[2], u[6][3] = 0.0f;
    ++n;
  }
  FUniforms.LightCount = float(n);
}

void TGLDevice::ComputeUniforms(const TFVFLayout& layout) {
  const auto& rs = FState.RS;
  const D3DMATERIAL8& m = FState.Material;
  std::memcpy(FUniforms.Material[0], &m.Diffuse.r, 16);
  std::memcpy(FUniforms.Material[1], &m.Ambient.r, 16);
  std::memcpy(FUniforms.Material[2], &m.Specular.r, 16);
  std::memcpy(FUniforms.Material[3], &m.Emissive.r, 16);
  FUniforms.Material[4][0] = m.Power;
  Rgba(rs[D3DRS_AMBIENT], FUniforms.Ambient);
  FUniforms.Flags[0] = rs[D3DRS_NORMALIZENORMALS] ? 1.0f : 0.0f;
  FUniforms.Flags[1] = rs[D3DRS_LOCALVIEWER] ? 1.0f : 0.0f;
  FUniforms.Flags[2] = rs[D3DRS_SPECULARENABLE] ? 1.0f : 0.0f;
  FUniforms.Flags[3] = rs[D3DRS_RANGEFOGENABLE] ? 1.0f : 0.0f;
  // A colour source the vertex does not have falls back to the material.
  auto source = [&](uint32_t state) {
    // 0 picks the material, 1 the vertex's diffuse colour and 2 its specular colour. With
    // D3DRS_COLORVERTEX off the vertex colours are left out altogether.
    if (!rs[D3DRS_COLORVERTEX]) return 0.0f;
    if (rs[state] == D3DMCS_COLOR1 && layout.Diffuse >= 0) return 1.0f;
    if (rs[state] == D3DMCS_COLOR2 && layout.Specular >= 0) return 2.0f;
    return 0.0f;
  };
  FUniforms.Sources[0] = source(D3DRS_DIFFUSEMATERIALSOURCE);
  FUniforms.Sources[1] = source(D3DRS_AMBIENTMATERIALSOURCE);
  FUniforms.Sources[2] = source(D3DRS_SPECULARMATERIALSOURCE);
  FUniforms.Sources[3] = source(D3DRS_EMISSIVEMATERIALSOURCE);
  // Render states are 32-bit integers, and D3D passes these settings as the bit pattern of a
  // float. They must be reinterpreted: a numeric conversion would turn 1.0 into 1065353216.
  FUniforms.Fog[0] = StateValueToFloat(rs[D3DRS_FOGSTART]);
  FUniforms.Fog[1] = StateValueToFloat(rs[D3DRS_FOGEND]);
  FUniforms.Fog[2] = StateValueToFloat(rs[D3DRS_FOGDENSITY]);
}

// One texture stage argument as a GL combiner source and operand.
void StageSource(uint32_t stage, uint32_t arg, bool alphaChannel, GLenum& source, GLenum& operand) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    case D3DTA_SPECULAR: source = GL_PRIMARY_COLOR; break;
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    // Stage 0 has no stage before it, so the current colour there is the interpolated vertex
    // colour.
    default: source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS; break;
  }
  // GL takes only alpha operands in the alpha combiner, so alphaChannel forces them;
  // D3DTA_ALPHAREPLICATE asks for the same in the colour combiner. The complement flag then picks
  // the one-minus form of either.
  const bool alpha = alphaChannel || (arg & D3DTA_ALPHAREPLICATE);
  const bool complement = arg & D3DTA_COMPLEMENT;
  operand = alpha ? (complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA)
                  : (complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
}

// Sets one half, colour or alpha, of a stage's combiner. GL fixes the role of its three sources,
// so a1 goes to source 0 and a2 to source 1, while source 2 is the weight of the interpolating
// modes.
void TGLDevice::SetCombiner(uint32_t stage, bool alpha, uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0) {
  const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  const GLenum src[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB),
                         alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                         alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
  const GLenum opnd[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                          alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                          alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
  auto arg = [&](int slot, uint32_t a) {
    GLenum s, o;
    StageSource(stage, a, alpha, s, o);
    FCache.TexEnvi(stage, src[slot], GLint(s));
    FCache.TexEnvi(stage, opnd[slot], GLint(o));
  };
  // GL_INTERPOLATE computes s0 * s2 + s1 * (1 - s2), here with the alpha of the given source as
  // s2. At alpha 0.25 the first argument counts for a quarter and the second for three quarters.
  auto blendBy = [&](GLenum source) {
    FCache.TexEnvi(stage, src[2], GLint(source));
    FCache.TexEnvi(stage, opnd[2], GL_SRC_ALPHA);
  };
  float scale = 1.0f;
  GLenum mode = GL_MODULATE;
  switch (op) {
    case D3DTOP_DISABLE: mode = GL_REPLACE; arg(0, D3DTA_CURRENT); break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; arg(0, a1); break;
    case D3DTOP_SELECTARG2: mode = GL_REPLACE; arg(0, a2); break;
    // The fall-through shares the argument set-up. The 4X case sets the scale to 4 and then passes
    // the 2X case, which changes the scale only while it is still 1.
    case D3DTOP_MODULATE4X: scale = 4.0f; [[fallthrough]];
    case D3DTOP_MODULATE2X: if (scale == 1.0f) scale = 2.0f; [[fallthrough]];
    case D3DTOP_MODULATE: mode = GL_MODULATE; arg(0, a1); arg(1, a2); break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: mode = GL_ADD; arg(0, a1); arg(1, a2); break;
    case D3DTOP_ADDSIGNED2X: scale = 2.0f; [[fallthrough]];
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; arg(0, a1); arg(1, a2); break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; arg(0, a1); arg(1, a2); break;
    case D3DTOP_BLENDDIFFUSEALPHA: mode = GL_INTERPOLATE; arg(0, a1); arg(1, a2); blendBy(GL_PRIMARY_COLOR); break;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: mode = GL_INTERPOLATE; arg(0, a1); arg(1, a2); blendBy(GL_TEXTURE); break;
    case D3DTOP_BLENDFACTORALPHA: mode = GL_INTERPOLATE; arg(0, a1); arg(1, a2); blendBy(GL_CONSTANT); break;
    case D3DTOP_BLENDCURRENTALPHA:
      mode = GL_INTERPOLATE;
      arg(0, a1);
      arg(1, a2);
      blendBy(stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS);
      break;
    // D3D weighs the first argument by its argument 0, GL weighs source 0 by source 2, so a0 goes
    // into the last place.
    case D3DTOP_LERP: mode = GL_INTERPOLATE; arg(0, a1); arg(1, a2); arg(2, a0); break;
    case D3DTOP_DOTPRODUCT3:
      // The dot product exists as a colour mode only, so the alpha half takes a plain product.
      // GL_DOT3_RGBA in the colour half writes its result to alpha as well, where it replaces what
      // the alpha combiner gives.
      mode = alpha ? GL_MODULATE : GL_DOT3_RGBA;
      arg(0, a1);
      arg(1, a2);
      break;
    default: mode = GL_MODULATE; arg(0, a1); arg(1, a2); break;
  }
  FCache.TexEnvi(stage, combine, GLint(mode));
  FCache.TexEnvf(stage, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

// DXT2 and DXT3 share a block layout, as do DXT4 and DXT5; the members of a pair differ in whether
// colour is premultiplied by alpha. The default takes whatever else comes as DXT5, so callers must
// check IsCompressedFormat first.
GLenum CompressedFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

void TGLDevice::UploadTexture(uint32_t unit, TGfxTextureImpl* t) {
  if (!t->GLName) {
    glGenTextures(1, &t->GLName);
    FCache.BindTexture(unit, t->GLName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a mip chain that stops before 1x1 as incomplete unless the last level is named: 4
    // levels give a maximum level of 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->Levels.size()) - 1);
    // A new GL texture is empty, so levels marked as sent earlier have to go again.
    for (auto& lv : t->Levels) lv.Dirty = true;
  } else {
    FCache.BindTexture(unit, t->GLName);
  }
  // The uploads below go to the texture of the active unit, and a bind the cache found redundant
  // need not have made this unit active.
  FCache.ActiveTexture(unit);
  const D3DFORMAT f = t->GetFormat();
  const TGLFormat gl = GLFormatOf(f);
  std::vector<D3DCOLOR> decoded;
  for (size_t i = 0; i < t->Levels.size(); ++i) {
    auto& lv = t->Levels[i];
    if (!lv.Dirty) continue;
    lv.Dirty = false;
    if (IsCompressedFormat(f) && FInfo.S3TC) {
      // The blocks as they are: the renderer samples them itself.
      const size_t bytes = size_t(lv.Pitch) * ((lv.Height + 3) / 4);
      glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), CompressedFormat(f), GLsizei(lv.Width), GLsizei(lv.Height), 0,
                             GLsizei(bytes), lv.Data.data());
      continue;
    }
    const void* data = lv.Data.data();
    if (IsCompressedFormat(f)) {
      // Without S3TC the blocks are decoded once, to 32-bit pixels.
      decoded.assign(size_t(lv.Width) * lv.Height, 0);
      ConvertToARGB(lv.Data.data(), lv.Pitch, f, lv.Width, lv.Height, decoded.data());
      data = decoded.data();
    } else {
      // A pitch of 64 bytes at 2 bytes per pixel gives a row length of 32. It returns to 0 after
      // the upload, the value InitFixedState sets and the decoded, tightly packed levels depend
      // on.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(lv.Pitch / gl.Bytes));
    }
    glTexImage2D(GL_TEXTURE_2D, GLint(i), gl.Internal, GLsizei(lv.Width), GLsizei(lv.Height), 0, gl.Format, gl.Type,
                 data);
    if (!IsCompressedFormat(f)) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  t->AnyDirty = false;
}

// The texture must already be bound to the stage, because GL applies the parameters to the bound
// object. ApplyStages sees to that.
void TGLDevice::ApplySampler(uint32_t stage, TGfxTextureImpl* t) {
  const auto& s = FState.TSS[stage];
  TSamplerKey key{{s[D3DTSS_MAGFILTER], s[D3DTSS_MINFILTER], s[D3DTSS_MIPFILTER], s[D3DTSS_ADDRESSU],
                   s[D3DTSS_ADDRESSV], s[D3DTSS_MAXMIPLEVEL], s[D3DTSS_MIPMAPLODBIAS],
                   s[D3DTSS_MAXANISOTROPY] ^ (s[D3DTSS_BORDERCOLOR] * 31)}};
  auto it = FSamplers.find(t);
  if (it != FSamplers.end() && it->second == key) return;
  FSamplers[t] = key;
  FCache.ActiveTexture(stage);
  const bool levels = t->Levels.size() > 1;
  // The D3DTEXF values rise from none through point and linear to anisotropic, so this comparison
  // counts anisotropic filtering as linear.
  const bool linMin = s[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  // GL folds the minification and mip filters into one value: linear with point mips gives
  // GL_LINEAR_MIPMAP_NEAREST. A texture with a single level keeps the plain filter.
  GLenum min = linMin ? GL_LINEAR : GL_NEAREST;
  if (levels && s[D3DTSS_MIPFILTER] == D3DTEXF_POINT) min = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (levels && s[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR) min = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(min));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[D3DTSS_ADDRESSU])));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[D3DTSS_ADDRESSV])));
  float border[4];
  Rgba(s[D3DTSS_BORDERCOLOR], border);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  // D3DTSS_MAXMIPLEVEL is the index of the largest level to use, which GL calls the base level. It
  // is held to the last level: with 4 levels a setting of 9 becomes 3.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL,
                  GLint(std::min<size_t>(s[D3DTSS_MAXMIPLEVEL], t->Levels.size() - 1)));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, StateValueToFloat(s[D3DTSS_MIPMAPLODBIAS]));
  if (FInfo.Anisotropy) {
    const bool aniso = s[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                    aniso ? std::clamp(float(s[D3DTSS_MAXANISOTROPY]), 1.0f, FInfo.MaxAniso) : 1.0f);
  }
}

void TGLDevice::ApplyStages(const TFVFLayout& layout) {
  // D3D ends the cascade at the first stage whose colour operation is disabled. Once off is set,
  // the later units are switched off too, even if their own states describe an operation.
  bool off = false;
  FUnits = 0;
  const uint32_t units = std::min<uint32_t>(GfxMaxTextureStages, uint32_t(FInfo.MaxUnits));
  for (uint32_t i = 0; i < units; ++i) {
    const auto& s = FState.TSS[i];
    if (off || s[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
      off = true;
      if (FCache.Changed(TGLStateCache::Key(TGLStateCache::kCap, i, GL_TEXTURE_2D), false)) {
        FCache.ActiveTexture(i);
        glDisable(GL_TEXTURE_2D);
      }
      continue;
    }
    FUnits = uint8_t(i + 1);
    // The unit is enabled even when the stage has no texture, because GL leaves out the combiner
    // of a disabled unit.
    if (FCache.Changed(TGLStateCache::Key(TGLStateCache::kCap, i, GL_TEXTURE_2D), true)) {
      FCache.ActiveTexture(i);
      glEnable(GL_TEXTURE_2D);
    }
    TGfxTextureImpl* t = FState.Textures[i];
    if (t) {
      if (t->AnyDirty || !t->GLName)
        UploadTexture(i, t);
      else
        FCache.BindTexture(i, t->GLName);
      ApplySampler(i, t);
    } else {
      FCache.BindTexture(i, FWhite);
    }
    FCache.TexEnvi(i, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    SetCombiner(i, false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2], s[D3DTSS_COLORARG0]);
    // D3D lets alpha be disabled while colour goes on, but GL's combiner needs a mode for both
    // halves. Selecting the current alpha passes it through unchanged.
    const uint32_t aop = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? D3DTOP_SELECTARG1 : s[D3DTSS_ALPHAOP];
    const uint32_t aarg1 = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? D3DTA_CURRENT : s[D3DTSS_ALPHAARG1];
    SetCombiner(i, true, aop, aarg1, s[D3DTSS_ALPHAARG2], s[D3DTSS_ALPHAARG0]);
    float factor[4];
    Rgba(FState.RS[D3DRS_TEXTUREFACTOR], factor);
    FCache.TexEnvColor(i, factor);
    // Texture transform: two-component coordinates enter as (u, v, 1, 0)
    // in the original pipeline and as (s, t, 0, 1) in GL, so the third and
    // fourth rows trade places; q stays 1 unless the output is projected.
    const uint32_t ttf = s[D3DTSS_TEXTURETRANSFORMFLAGS];
    D3DMATRIX m = IdentityMatrix();
    if ((ttf & 0xFF) != D3DTTFF_DISABLE) {
      m = FState.TextureMatrices[i];
      const uint32_t set = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
      // For example, a scroll of 0.25 sits in _31 of a D3D matrix for two-component coordinates.
      // After the swap it is in _41, where GL's constant fourth component of 1 picks it up, and u
      // becomes u + 0.25.
      if (set < layout.TexSets && layout.TexSize[set] == 2) std::swap(m.m[2], m.m[3]);
      if (!(ttf & D3DTTFF_PROJECTED)) m._14 = m._24 = m._34 = 0.0f, m._44 = 1.0f;
    }
    if (!FTexMatrixValid[i] || std::memcmp(&m, &FTexMatrixSent[i], sizeof m) != 0) {
      FTexMatrixValid[i] = true;
      FTexMatrixSent[i] = m;
      FCache.ActiveTexture(i);
      FCache.MatrixMode(GL_TEXTURE);
      glLoadMatrixf(&m.m[0][0]);
    }
  }
}

void TGLDevice::UploadBuffer(TGfxBufferData* b, GLenum target) {
  // The first upload sends the whole of Data, which settles a pending dirty range and a discard
  // mark along with it.
  if (!b->GLName) {
    glGenBuffers(1, &b->GLName);
    FCache.BindBuffer(target, b->GLName);
    glBufferData(target, GLsizeiptr(b->Data.size()), b->Data.data(), GL_DYNAMIC_DRAW);
    b->Orphan = false;
    b->Dirty.Clear();
    return;
  }
  FCache.BindBuffer(target, b->GLName);
  if (b->Dirty.Empty()) return;
  if (b->Orphan) {
    // A discarded buffer: new storage, so that draws already issued keep
    // reading the old one.
    glBufferData(target, GLsizeiptr(b->Data.size()), nullptr, GL_DYNAMIC_DRAW);
    b->Orphan = false;
  }
  // Begin is inclusive and End exclusive: 64 and 96 send 32 bytes. After a discard the bytes
  // outside the range are undefined in the new storage, which D3D permits for a discarded buffer.
  glBufferSubData(target, GLintptr(b->Dirty.Begin), GLsizeiptr(b->Dirty.End - b->Dirty.Begin),
                  b->Data.data() + b->Dirty.Begin);
  b->Dirty.Clear();
}

// The pointer an array call takes for the attribute Offset bytes into the
// vertex at Base; with a buffer bound Base is null and the pointer is the
// offset into the buffer, reckoned as a number: no object lies at null to
// add to.
const void* ArrayAt(const uint8_t* Base, int32_t Offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(Base) + uintptr_t(Offset));
}

void TGLDevice::SetPointers(const TFVFLayout& l, GLuint buffer, const uint8_t* base, uint32_t stride, bool position4) {
  TArrayKey key;
  key.Buffer = buffer;
  key.Base = base;
  key.Stride = stride;
  key.FVF = FState.FVF;
  key.Position4 = position4;
  key.Valid = true;
  const uint32_t units = std::min<uint32_t>(GfxMaxTextureStages, uint32_t(FInfo.MaxUnits));
  for (uint32_t i = 0; i < units; ++i) key.Sets[i] = uint8_t(FState.TSS[i][D3DTSS_TEXCOORDINDEX] & 0xFF);
  // This may skip the calls even when client memory at the same address holds new vertices,
  // because GL reads client arrays at the draw and not here.
  if (key == FArrays) return;
  FArrays = key;
  FCache.ClientArray(GL_VERTEX_ARRAY, true);
  // The position is taken from the very start of the vertex. Four components serve pre-transformed
  // vertices and the blocks written by DrawBlended, three serve the rest.
  glVertexPointer(position4 ? 4 : 3, GL_FLOAT, GLsizei(stride), base);
  // Attributes the vertex does not have take the original's defaults
  // (the current values are undefined after a draw from an array).
  FCache.ClientArray(GL_NORMAL_ARRAY, l.Normal >= 0);
  if (l.Normal >= 0)
    glNormalPointer(GL_FLOAT, GLsizei(stride), ArrayAt(base, l.Normal));
  else
    glNormal3f(0, 0, 0);
  FCache.ClientArray(GL_COLOR_ARRAY, l.Diffuse >= 0);
  // GL_BGRA with bytes matches a D3DCOLOR as it lies in little-endian memory, blue first and alpha
  // last, so colours need no conversion.
  if (l.Diffuse >= 0)
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), ArrayAt(base, l.Diffuse));
  else
    glColor4f(1, 1, 1, 1);
  FCache.ClientArray(GL_SECONDARY_COLOR_ARRAY, l.Specular >= 0);
  if (l.Specular >= 0)
    glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), ArrayAt(base, l.Specular));
  else
    glSecondaryColor3f(0, 0, 0);
  for (uint32_t i = 0; i < units; ++i) {
    const uint32_t set = FState.TSS[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    // Stages choose their set freely, and several may name the same one. A stage whose set the
    // vertex does not have gets the constant coordinate (0, 0, 0, 1) instead of an array.
    const bool has = set < l.TexSets;
    if (FCache.Changed(TGLStateCache::Key(TGLStateCache::kClientArray, i, GL_TEXTURE_COORD_ARRAY), has)) {
      FCache.ClientActiveTexture(i);
      if (has)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (has) {
      FCache.ClientActiveTexture(i);
      glTexCoordPointer(GLint(l.TexSize[set]), GL_FLOAT, GLsizei(stride), ArrayAt(base, l.TexOffset[set]));
    } else {
      glMultiTexCoord4f(GL_TEXTURE0 + i, 0, 0, 0, 1);
    }
  }
}

// Transforms a vector of the vertex by a row-vector matrix.
inline void MulPoint(const D3DMATRIX& m, const float* p, float w, float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + w * m.m[3][c];
}

HRESULT TGLDevice::DoDraw(const TDrawCall& call) {
  if (!Current()) return D3DERR_DEVICELOST;
  // FLayoutFVF is separate from FDrawFVF: InitFixedState resets the latter to force GL state out
  // again, while the decoded layout stays good and need not be worked out twice.
  if (FState.FVF != FLayoutFVF) {
    DecodeFVF(FState.FVF, FLayout);
    FLayoutFVF = FState.FVF;
  }
  const TFVFLayout& layout = FLayout;
  const bool transformed = layout.Transformed;
  const bool blended = !transformed && layout.BlendFloats > 0 && FState.RS[D3DRS_VERTEXBLEND] != D3DVBF_DISABLE;
  const bool lighting = !transformed && FState.RS[D3DRS_LIGHTING];
  const bool formatChanged = FState.FVF != FDrawFVF;
  if (FDirty || formatChanged) {
    // Something changed since the last draw: each piece sends only what
    // differs from what GL holds.
    if (FDirty & gdRender) ApplyRenderStates();
    ApplyDrawStates(layout, transformed, lighting);
    if ((FDirty & gdViewport) || transformed != FDrawTransformed || formatChanged) ApplyViewport(transformed);
    // Stages depend on more than their own states: the texture factor is a render state, the
    // texture matrices are transforms, and the row swap depends on the coordinate sizes in the
    // vertex format.
    if (FDirty & (gdStages | gdTextures | gdRender | gdTransforms) || formatChanged) ApplyStages(layout);
    if (!transformed) {
      if ((FDirty & gdTransforms) || !FMatricesValid || blended != FMatricesBlended) ApplyTransforms(blended);
      if (FDirty & gdLights) ComputeLights();
      ComputeUniforms(layout);
    }
    FDrawFVF = FState.FVF;
    FDrawTransformed = transformed;
    FDirty = 0;
  } else {
    // Textures written since they were sent.
    for (uint32_t i = 0; i < FUnits; ++i)
      if (FState.Textures[i] && FState.Textures[i]->AnyDirty) UploadTexture(i, FState.Textures[i]);
  }
  TGLProgramKey key;
  key.Transformed = transformed;
  key.Lighting = lighting;
  key.Units = FUnits;
  // ApplyDrawStates keeps fog off for pre-transformed vertices, so their key names no fog either.
  // The fog setting then does not multiply the programs built for them.
  key.Fog = transformed ? 0 : FFogKind;
  const GLuint program = FPrograms.Use(key);
  if (!program) return D3DERR_DRIVERINTERNALERROR;
  FCache.UseProgram(program);
  if (transformed)
    FPrograms.SetScreen(FBackBufferDesc.Width, FBackBufferDesc.Height);
  else
    FPrograms.SetUniforms(FUniforms);

  const GLenum mode = PrimitiveMode(call.Type);
  // Leaves before the buffer uploads because blending works on the CPU. call.Vertices and
  // call.Indices must therefore be readable memory even when the draw names buffer objects.
  if (blended) return DrawBlended(call, layout, mode);
  GLuint buffer = 0;
  const uint8_t* base = call.Vertices;
  if (call.Buffer) {
    UploadBuffer(call.Buffer, GL_ARRAY_BUFFER);
    buffer = call.Buffer->GLName;
    base = nullptr;
  } else {
    // With buffer 0 bound GL takes the array pointers as client addresses; with a buffer still
    // bound it would read them as offsets.
    FCache.BindBuffer(GL_ARRAY_BUFFER, 0);
  }
  SetPointers(layout, buffer, base, call.Stride, transformed);
  if (!call.Indices) {
    glDrawArrays(mode, GLint(call.FirstVertex), GLsizei(call.VertexCount));
    return D3D_OK;
  }
  const GLenum type = call.IndexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
  const void* indices = call.Indices;
  if (call.IndexBuffer) {
    UploadBuffer(call.IndexBuffer, GL_ELEMENT_ARRAY_BUFFER);
    // With an index buffer bound GL expects a byte offset: start index 300 with 2-byte indices
    // gives 600. The value of call.Indices then serves only to mark the draw as indexed.
    indices = reinterpret_cast<const void*>(uintptr_t(call.StartIndex) * call.IndexSize);
  } else {
    FCache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  // The range is that of the indices before BaseVertex is added. GL adds the base itself, so the
  // array pointers stay where they are and SetPointers can skip its work between draws that differ
  // in the base alone.
  glDrawRangeElementsBaseVertex(mode, call.MinIndex, call.MaxIndex, GLsizei(call.IndexCount), type, indices,
                                GLint(call.BaseVertex));
  return D3D_OK;
}

// Blended vertices are put into world space on the CPU: vertices
// [first, first + n) into a scratch block of position (4 floats), then the
// original components; the model-view matrix then holds the view alone.
HRESULT TGLDevice::DrawBlended(const TDrawCall& call, const TFVFLayout& layout, GLenum mode) {
  // With base vertex 100 and indices from 10 to 13, the block starts at vertex 110 and holds 13 -
  // 10 + 1 = 4 vertices.
  const uint32_t first = call.Indices ? call.BaseVertex + call.MinIndex : call.FirstVertex;
  const uint32_t n = call.Indices ? call.MaxIndex - call.MinIndex + 1 : call.VertexCount;
  const uint32_t indexCount = call.IndexCount;
  if (call.Indices) {
    // The scratch block holds the caller's range only: every index must
    // lie in it.
    FScratchIndices.resize(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
      // Indices are read from the start of call.Indices without adding StartIndex, so the pointer
      // must already stand at the first index of the draw.
      const uint32_t ix = call.IndexSize == 2 ? reinterpret_cast<const uint16_t*>(call.Indices)[i]
                                              : reinterpret_cast<const uint32_t*>(call.Indices)[i];
      if (ix < call.MinIndex || ix > call.MaxIndex) return D3DERR_INVALIDCALL;
      // Rebased to the scratch block: index 12 with a minimum of 10 becomes 2. The base vertex is
      // already contained in first, so the final call needs none.
      FScratchIndices[i] = ix - call.MinIndex;
    }
  }
  // With two blend floats and a normal, the position part is 12 + 8 = 20 bytes of a 32-byte
  // vertex; 12 bytes remain and the new stride is 28. shift then moves the normal from 20 to 20 -
  // 20 + 16 = 16. Attributes the vertex lacks have negative offsets and keep them.
  const uint32_t posBytes = 12 + 4 * layout.BlendFloats;
  const uint32_t restBytes = layout.Size - posBytes;
  const uint32_t outStride = 16 + restBytes;
  FScratch.resize(size_t(n) * outStride);
  TFVFLayout out = layout;
  auto shift = [&](int& off) {
    if (off >= 0) off = off - int(posBytes) + 16;
  };
  shift(out.Normal);
  shift(out.PointSize);
  shift(out.Diffuse);
  shift(out.Specular);
  for (uint32_t i = 0; i < out.TexSets; ++i) shift(out.TexOffset[i]);
  // D3DVBF_1WEIGHTS to D3DVBF_3WEIGHTS equal their count, but D3DVBF_0WEIGHTS is 256 and needs its
  // own case. The count is held to the weights the vertex carries; in an indexed format the last
  // blend float holds matrix indices and is no weight.
  const uint32_t weights = std::min<uint32_t>(
      FState.RS[D3DRS_VERTEXBLEND] == D3DVBF_0WEIGHTS ? 0 : FState.RS[D3DRS_VERTEXBLEND],
      layout.BlendFloats - (layout.IndexedBlend ? 1 : 0));
  for (uint32_t v = 0; v < n; ++v) {
    const uint8_t* src = call.Vertices + size_t(first + v) * call.Stride;
    uint8_t* dst = FScratch.data() + size_t(v) * outStride;
    float p[3];
    std::memcpy(p, src, 12);
    float beta[5] = {0, 0, 0, 0, 0};
    std::memcpy(beta, src + 12, 4 * (layout.BlendFloats - (layout.IndexedBlend ? 1 : 0)));
    // Without index blending, matrix k is simply World[k]. Otherwise the four bytes of the last
    // blend float replace these defaults.
    uint8_t idx[4] = {0, 1, 2, 3};
    if (layout.IndexedBlend && FState.RS[D3DRS_INDEXEDVERTEXBLENDENABLE])
      std::memcpy(idx, src + 12 + 4 * (layout.BlendFloats - 1), 4);
    float pos[3] = {0, 0, 0}, nrm[3] = {0, 0, 0};
    float rest = 1.0f;
    const bool hasNormal = layout.Normal >= 0;
    float nin[3] = {0, 0, 0};
    if (hasNormal) std::memcpy(nin, src + layout.Normal, 12);
    for (uint32_t k = 0; k <= weights && k < 4; ++k) {
      // The last matrix takes what is left of 1: weights 0.5 and 0.3 give the third matrix 0.2.
      // With no weights the loop runs once and the first matrix counts in full.
      const float w = k < weights ? beta[k] : rest;
      rest -= k < weights ? beta[k] : 0.0f;
      const D3DMATRIX& m = FState.World[idx[k]];
      float tp[3], tn[3];
      MulPoint(m, p, 1.0f, tp);
      // w is 0 so that the translation does not move the normal. A vertex without one runs through
      // with zeros, and the result is not written.
      MulPoint(m, nin, 0.0f, tn);
      for (int c = 0; c < 3; ++c) pos[c] += w * tp[c], nrm[c] += w * tn[c];
    }
    const float o[4] = {pos[0], pos[1], pos[2], 1.0f};
    std::memcpy(dst, o, 16);
    // Copies the untransformed normal along with the rest. The blended normal overwrites it in the
    // next step, so the order must stay.
    std::memcpy(dst + 16, src + posBytes, restBytes);
    if (hasNormal) std::memcpy(dst + out.Normal, nrm, 12);
  }
  // Vertices and indices both lie in client memory here, so neither binding may keep a buffer.
  FCache.BindBuffer(GL_ARRAY_BUFFER, 0);
  FCache.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  SetPointers(out, 0, FScratch.data(), outStride, true);
  if (!call.Indices)
    glDrawArrays(mode, 0, GLsizei(n));
  else
    glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_INT, FScratchIndices.data());
  return D3D_OK;
}

// ---------------------------------------------------------------- system

class TGLSystem final : public IGfxSystem {
 public:
  explicit TGLSystem(std::shared_ptr<IGLContext> context) : FContext(std::move(context)) {
    // The strings and limits read below are GL queries and need the context current.
    // CreateGLGraphicsSystem has already checked that this works.
    FContext->MakeCurrent();
    FInfo.Renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    FInfo.Version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    FInfo.Vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    FInfo.Anisotropy = !IsSoftwareRenderer(FInfo.Renderer) && (HasExtension("GL_EXT_texture_filter_anisotropic") ||
                                                                HasExtension("GL_ARB_texture_filter_anisotropic"));
    FInfo.S3TC = HasExtension("GL_EXT_texture_compression_s3tc");
    glGetIntegerv(GL_MAX_LIGHTS, &FInfo.MaxLights);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &FInfo.MaxUnits);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &FInfo.MaxTexture);
    // In the GL registry the enumerant of the limit directly follows that of the parameter, hence
    // the + 1. It is queried only with the feature in use, because an unknown enumerant would
    // raise a GL error.
    if (FInfo.Anisotropy) glGetFloatv(GL_TEXTURE_MAX_ANISOTROPY_EXT + 1, &FInfo.MaxAniso);
    FInfo.MaxAniso = std::max(1.0f, FInfo.MaxAniso);
    FCaps = DefaultGfxCaps();
    // The caps stay within what the layer handles, whatever the driver offers: a texture limit of
    // 16384 is reported as 4096, and lights and stages are kept between 1 and 8.
    FCaps.MaxTextureWidth = FCaps.MaxTextureHeight = uint32_t(std::clamp(FInfo.MaxTexture, 256, 4096));
    FCaps.MaxActiveLights = uint32_t(std::clamp(FInfo.MaxLights, 1, 8));
    FCaps.MaxTextureBlendStages = FCaps.MaxSimultaneousTextures = uint32_t(std::clamp(FInfo.MaxUnits, 1, 8));
    FCaps.MaxAnisotropy = uint32_t(FInfo.MaxAniso);
    if (!FInfo.Anisotropy) FCaps.RasterCaps &= ~D3DPRASTERCAPS_ANISOTROPY;
    const D3DDISPLAYMODE desk = FContext->DesktopMode();
    // On a 1920x1080 desktop 12 of the common modes fit, and the desktop's own follows as the 13th
    // and last. The equal entry is skipped so that this size is listed once, with its real refresh
    // rate; the others carry 0.
    for (auto& m : CommonModes)
      if (m[0] <= desk.Width && m[1] <= desk.Height && !(m[0] == desk.Width && m[1] == desk.Height))
        FModes.push_back(D3DDISPLAYMODE{m[0], m[1], 0, D3DFMT_X8R8G8B8});
    FModes.push_back(D3DDISPLAYMODE{desk.Width, desk.Height, desk.RefreshRate, D3DFMT_X8R8G8B8});
    MaskFloatingPointExceptions();
  }

  uint32_t GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER8& id) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Cleared first, so that fields not filled here read as zero. snprintf cuts a long driver or
    // renderer text to the field and still terminates it.
    id = D3DADAPTER_IDENTIFIER8{};
    std::snprintf(id.Driver, sizeof id.Driver, "OpenGL %s", FInfo.Version.c_str());
    std::snprintf(id.Description, sizeof id.Description, "%s", FInfo.Renderer.c_str());
    return D3D_OK;
  }

  uint32_t GetAdapterModeCount(uint32_t adapter) override { return adapter == 0 ? uint32_t(FModes.size()) : 0; }

  HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE& m) override {
    if (adapter != 0 || mode >= FModes.size()) return D3DERR_INVALIDCALL;
    m = FModes[mode];
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    mode = FContext->DesktopMode();
    return D3D_OK;
  }

  HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, bool windowed) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format is accepted for windowed use only; CreateDevice turns it into
    // X8R8G8B8.
    if (!(back == D3DFMT_X8R8G8B8 || back == D3DFMT_A8R8G8B8 || (windowed && back == D3DFMT_UNKNOWN)))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT display, uint32_t usage,
                            D3DRESOURCETYPE rtype, D3DFORMAT check) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // Usage is looked at before the resource type, and depth before render target, so such a query
    // is answered from the format lists whatever rtype says.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return DepthFormatSupported(check) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) return BackBufferFormatSupported(check) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_SURFACE)
      return IsSupportedTextureFormat(check) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT target,
                                 D3DFORMAT depth) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8 || !BackBufferFormatSupported(target) ||
        !DepthFormatSupported(depth))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8& caps) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    caps = FCaps;
    return D3D_OK;
  }

  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, TGfxWindow*, uint32_t flags, D3DPRESENT_PARAMETERS& params,
                       std::unique_ptr<IGfxDevice>& device) override {
    device.reset();
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!FContext->MakeCurrent()) return D3DERR_NOTAVAILABLE;
    // Work goes on in a copy. The caller's parameters change only on success, when they receive
    // the size, format and buffer count actually used.
    D3DPRESENT_PARAMETERS p = params;
    if (p.BackBufferCount > 3 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    HRESULT hr = CheckFullScreenMode(p, FModes);
    if (Failed(hr)) return hr;
    // The window takes its form first so that a zero size means its
    // windowed client area, not the full-screen one it may still have.
    const bool fullScreen = !p.Windowed;
    if (p.hDeviceWindow && !p.hDeviceWindow->SetFullScreen(fullScreen)) return D3DERR_NOTAVAILABLE;
    // Without a window a zero size stays zero, and CreateTargets turns it down with
    // D3DERR_INVALIDCALL. A negative client size counts as zero.
    if ((p.BackBufferWidth == 0 || p.BackBufferHeight == 0) && p.hDeviceWindow) {
      if (p.BackBufferWidth == 0) p.BackBufferWidth = uint32_t(std::max(0, p.hDeviceWindow->ClientWidth()));
      if (p.BackBufferHeight == 0) p.BackBufferHeight = uint32_t(std::max(0, p.hDeviceWindow->ClientHeight()));
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    auto dev = std::make_unique<TGLDevice>(FContext, FShare, FInfo, FCaps, adapter, type, flags, FModes);
    hr = dev->Create(p);
    MaskFloatingPointExceptions();
    // The text is set when a vertex program did not build. It is printed here because it would
    // otherwise vanish with the device.
    if (Failed(hr) && !dev->CreateError().empty()) std::fprintf(stderr, "%s\n", dev->CreateError().c_str());
    if (Failed(hr)) {
      // A window that was made full screen for this device goes back to windowed form. The device
      // itself is destroyed on return and frees the GL objects it had made.
      if (fullScreen && p.hDeviceWindow) p.hDeviceWindow->SetFullScreen(false);
      return hr;
    }
    params = p;
    device = std::move(dev);
    return D3D_OK;
  }

 private:
  std::shared_ptr<IGLContext> FContext;
  // Devices made here share the context and take turns with it.
  std::shared_ptr<TGLContextShare> FShare = std::make_shared<TGLContextShare>();
  TGLInfo FInfo;
  D3DCAPS8 FCaps;
  std::vector<D3DDISPLAYMODE> FModes;
};

}  // namespace

// Clip control is core from OpenGL 4.5, so 4.6 passes by its version and 4.4 only by the
// extension. The context must be current. InitFixedState calls glClipControl without asking again,
// so a context that fails here must not get that far.
bool IGLContext::HasClipControl() const {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 4 || (major == 4 && minor >= 5) || HasExtension("GL_ARB_clip_control");
}

// Takes over the context. On refusal it is destroyed as the function returns; on success the
// system and its devices share it, so a device may outlive the system that made it. error may be
// null.
std::unique_ptr<IGfxSystem> CreateGLGraphicsSystem(std::unique_ptr<IGLContext> context, std::string* error) {
  if (!context || !context->MakeCurrent()) {
    if (error) *error = "the OpenGL context cannot be made current";
    return nullptr;
  }
  // Without clip control depth would map from -1..1 and every depth
  // comparison near the camera would be off: such a context is refused.
  if (!context->HasClipControl()) {
    if (error) *error = "the OpenGL context has no clip control (OpenGL 4.5 or GL_ARB_clip_control)";
    return nullptr;
  }
  return std::make_unique<TGLSystem>(std::shared_ptr<IGLContext>(std::move(context)));
}

std::unique_ptr<IGLContext> CreateOffscreenGLContext(std::string* error) {
  // The object owns whatever Open managed to create, so the failure path below needs no clean-up
  // of its own.
  auto ctx = std::make_unique<TEglContext>();
  std::string why;
  const bool ok = ctx->Open(why);
  MaskFloatingPointExceptions();
  if (!ok) {
    if (error) *error = why;
    return nullptr;
  }
  return ctx;
}

std::unique_ptr<IGfxSystem> CreateOffscreenGraphicsSystem(std::string* error) {
  auto ctx = CreateOffscreenGLContext(error);
  if (!ctx) return nullptr;
  return CreateGLGraphicsSystem(std::move(ctx), error);
}

D3DPRESENT_PARAMETERS OffscreenPresentParameters(uint32_t width, uint32_t height, D3DFORMAT depthFormat) {
  // Zeroed parameters leave hDeviceWindow null, which makes DoPresent wait for the frame instead
  // of blitting it; ReadBackBuffer then fetches the picture. Windowed is tested for non-zero only,
  // so -1 counts as true. D3DFMT_UNKNOWN as depth format means no depth buffer.
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.Windowed = -1;
  p.EnableAutoDepthStencil = depthFormat != D3DFMT_UNKNOWN;
  p.AutoDepthStencilFormat = depthFormat;
  return p;
}
