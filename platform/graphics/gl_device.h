// The graphics layer on OpenGL through Mesa: the compatibility profile,
// its fixed-function fragment stages (texture combiners, colour sum, fog,
// alpha test) behind small vertex programs that compute the original
// vertex stage (lighting with light range, spot cones and the material
// colour sources, per-vertex fog) and place pre-transformed vertices;
// rendering into a frame buffer object of the back buffer's size (exact
// sizes, the depth formats D16, D24X8, D24S8 and D32, read-back) that
// Present blits into the window. A draw sends only the GL state that
// differs from what GL holds; the frame statistics count its GL calls.
//
// One adapter, named by GL_RENDERER. Display modes are the common sizes
// from 640x480 up to the desktop, plus the desktop itself, in X8R8G8B8.
// A full-screen device (Windowed 0) takes one of them: its back buffer has
// the mode's size and its window is asked to go full screen (TGfxWindow::
// SetFullScreen); any other size answers D3DERR_INVALIDCALL, a format that
// is not 32-bit D3DERR_NOTAVAILABLE.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphics.h"

// An OpenGL context (compatibility profile, 3.2 or later with clip
// control) that the system makes current before every call it makes.
class IGLContext {
 public:
  virtual ~IGLContext() = default;
  // Makes the context current with any surface (or none).
  virtual bool MakeCurrent() = 0;
  // The desktop's mode: size, refresh rate (0 when unknown), format.
  virtual D3DDISPLAYMODE DesktopMode() const = 0;
  // Whether the current context maps clip-space depth 0..1 itself
  // (OpenGL 4.5 or GL_ARB_clip_control).
  virtual bool HasClipControl() const;
};

// The system on a context the window layer made; null, with the reason in
// *error, when the context cannot be made current or has no clip control.
// Devices made on one system share its context: each binds its own frame
// buffer and state when it finds that another one drew last.
std::unique_ptr<IGfxSystem> CreateGLGraphicsSystem(std::unique_ptr<IGLContext> context,
                                                   std::string* error = nullptr);

// Whether GL_RENDERER names one of Mesa's CPU rasterizers (llvmpipe,
// softpipe, also under zink). Those filter anisotropically with a loop of
// up to 16 probes per pixel: a textured surface seen near the horizon then
// costs hundreds of milliseconds a frame, so a system on them offers no
// anisotropic filtering (as a driver without the extension does).
bool IsSoftwareRenderer(const std::string& renderer);

// The system for off-screen rendering (tests, benchmarks): EGL with
// Mesa's surfaceless platform, else EGL on the default display. Null when
// no context can be made, with the reason in *error. The desktop mode is
// 1920x1080.
std::unique_ptr<IGfxSystem> CreateOffscreenGraphicsSystem(std::string* error = nullptr);

// The off-screen context alone (for a window layer that shares it).
std::unique_ptr<IGLContext> CreateOffscreenGLContext(std::string* error = nullptr);

// Presentation parameters of an off-screen windowed device of the given
// size: X8R8G8B8, automatic depth buffer of depthFormat, one back buffer.
D3DPRESENT_PARAMETERS OffscreenPresentParameters(uint32_t width, uint32_t height,
                                                 D3DFORMAT depthFormat = D3DFMT_D24S8);
