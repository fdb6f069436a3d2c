// Device enumeration and selection: the adapters the simulator can render
// with, their full-screen modes and depth formats, and the user's stored
// device choice.
//
// The launcher builds one TD3DDeviceList at start-up (CreateDeviceListSafe)
// and keeps it for the program's life; the device owner picks its device,
// mode and windowed flag from it (LoadDeviceSettings).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/device/d3d_errors.h"
#include "platform/graphics/graphics.h"

// A full-screen mode: pixels and display format (no refresh rate: the
// adapter's default is always used).
struct TD3DDisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  friend bool operator==(const TD3DDisplayMode&, const TD3DDisplayMode&) = default;
};

// A full-screen display format and the depth format chosen for it.
struct TD3DFormatDepth {
  D3DFORMAT DisplayFormat;
  D3DFORMAT DepthFormat;
};

// Depth class (0 = 15, 1 = 16, 2 = 24, 3 = 32 depth bits), stencil class
// (0 none, 1 = 1 bit, 2 = 4 bits, 3 = 8 bits) and bits per pixel of a depth
// format.
struct TDepthFormatInfo {
  uint8_t DepthClass;
  uint8_t StencilClass;
  uint8_t Bits;
};
// False for a format that is not a depth format.
bool DepthFormatInfo(D3DFORMAT format, TDepthFormatInfo& info);

// Bits per pixel of display, depth and index formats; 0 for compressed and
// unknown ones.
uint32_t FormatBitCount(D3DFORMAT format);
// Alpha bits of a texture format; 0 for formats without alpha.
uint32_t FormatAlphaBits(D3DFORMAT format);

// Modes by width, then height ascending, then format number descending:
// negative, 0 or positive like a comparison routine.
int CompareDisplayModes(const TD3DDisplayMode& a, const TD3DDisplayMode& b);

// "1024x768x32".
std::string DisplayModeToText(const TD3DDisplayMode& mode);

class TD3DDeviceList;

// One adapter's device (always of type HAL here).
class TD3DDevice {
 public:
  // Reads the adapter's identifier and capabilities.
  TD3DDevice(TD3DDeviceList& list, uint32_t adapter, D3DDEVTYPE type);

  uint32_t Adapter = 0;
  D3DCAPS8 Caps{};
  // The desktop format passes the windowed device check, has a depth format
  // and the capabilities allow windowed rendering.
  bool CanRenderWindowed = false;
  // Full-screen display formats that have a depth format.
  std::vector<TD3DFormatDepth> FormatDepths;
  std::string Description;
  D3DDISPLAYMODE DesktopMode{};
  // Depth format for windowed rendering on the desktop format; 0 when none.
  D3DFORMAT WindowedDepthFormat = D3DFMT_UNKNOWN;
  // Full-screen modes, sorted by CompareDisplayModes.
  std::vector<TD3DDisplayMode> Modes;
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;

  int ModeCount() const { return static_cast<int>(Modes.size()); }
  // Raises EListError for an index outside the modes.
  const TD3DDisplayMode& GetDisplayMode(int index) const;
  bool HasFormat(D3DFORMAT format) const;
  // The depth format recorded for a full-screen display format; 0 when none.
  D3DFORMAT DepthFormatOf(D3DFORMAT displayFormat) const;
  // The supported mode nearest to the request (a format the device lacks is
  // replaced by one of the nearest bit count first).
  void FindNearestMode(uint32_t width, uint32_t height, TD3DDisplayMode& mode, D3DFORMAT format) const;
  // The nearest mode to 800 x 600 in A8R8G8B8.
  TD3DDisplayMode GetDefaultDisplayMode() const;
  // Re-reads the desktop mode and the windowed depth format.
  void UpdateDesktopFormat();

 private:
  TD3DDeviceList& FList;
};

class TD3DDeviceList {
 public:
  // Enumerates the adapters of d3d (null: the process-wide system of
  // GetDirect3D8Instance). Depth formats are searched with the preference
  // row (stencilGroup 0..1, depthOrder 0..3) and the minimum classes.
  TD3DDeviceList(int32_t minWidth, int32_t defaultWidth, int32_t minHeight, int32_t defaultHeight,
                 uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass, uint8_t stencilGroup,
                 IGfxSystem* d3d = nullptr);
  ~TD3DDeviceList();
  TD3DDeviceList(const TD3DDeviceList&) = delete;
  TD3DDeviceList& operator=(const TD3DDeviceList&) = delete;

  int GetCount() const { return static_cast<int>(FDevices.size()); }
  // Raises EListError for an index outside the list.
  TD3DDevice* GetDevice(int index) const;
  void UpdateDesktopFormats();

  IGfxSystem& D3D() const { return *FD3D; }
  uint8_t MinDepthClass() const { return FMinDepthClass; }
  uint8_t DepthOrder() const { return FDepthOrder; }
  uint8_t MinStencilClass() const { return FMinStencilClass; }
  uint8_t StencilGroup() const { return FStencilGroup; }
  int32_t DefaultWidth() const { return FDefaultWidth; }
  int32_t DefaultHeight() const { return FDefaultHeight; }
  int32_t MinWidth() const { return FMinWidth; }
  int32_t MinHeight() const { return FMinHeight; }

 private:
  void AddAdapter(uint32_t adapter);

  std::vector<std::unique_ptr<TD3DDevice>> FDevices;
  IGfxSystem* FD3D;
  uint8_t FMinDepthClass, FDepthOrder;
  int32_t FDefaultHeight, FMinHeight;
  uint8_t FMinStencilClass, FStencilGroup;
  int32_t FDefaultWidth, FMinWidth;
};

// The first format of the preference row that the adapter accepts as a
// depth buffer with this display format. D3DERR_NOTAVAILABLE only rules a
// format out; other failures raise.
bool FindDepthStencilFormat(IGfxSystem& d3d, uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass,
                            uint8_t stencilGroup, uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT& depthFormat);

// The stored device choice (per-user "Devices" settings). Without a stored
// or known device the default device is chosen; the mode is always one the
// device has.
void LoadDeviceSettings(const TD3DDeviceList& list, bool useRegistry, TD3DDevice*& device, bool& windowed,
                        TD3DDisplayMode& mode);
void SaveDeviceSettings(const TD3DDevice* device, const TD3DDisplayMode& mode, bool windowed);

// The dialogs of CreateDeviceListSafe, supplied by the window layer. Each
// may be empty: an empty question answers No and empty messages go to the
// error output.
struct TD3DEnumDialogs {
  // An error question with Yes and No; true for Yes.
  std::function<bool(const std::string& text)> AskYesNo;
  // An error message with OK.
  std::function<void(const std::string& text)> ShowError;
  // The graphics diagnostics text with OK.
  std::function<void(const std::string& text)> ShowDiagnostics;
  // The current language, 1 to 8 (English when empty).
  std::function<int()> CurrentLanguage;
};
void SetD3DEnumDialogs(TD3DEnumDialogs dialogs);

// Builds the list; True when it holds at least one device. On failure the
// user is told (and may look at the graphics diagnostics), list is null and
// the result is False.
bool CreateDeviceListSafe(int32_t minWidth, int32_t defaultWidth, int32_t minHeight, int32_t defaultHeight,
                          uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass, uint8_t stencilGroup,
                          std::unique_ptr<TD3DDeviceList>& list, IGfxSystem* d3d = nullptr);

// The diagnostics text that stands in for the platform's diagnostics tool:
// renderer, driver, desktop mode, modes and the capabilities the engine
// relies on, for every adapter; or why no graphics system could be made.
std::string GraphicsDiagnosticsText(IGfxSystem* d3d = nullptr);

// The process-wide graphics system, made on first use by the installed
// factory (the window layer's; by default an off-screen system). Raises
// EDirect3DError "GetDirect3D8Instance: Could not create IDirect3D8" when
// none can be made.
IGfxSystem& GetDirect3D8Instance();
using TGfxSystemFactory = std::function<std::unique_ptr<IGfxSystem>()>;
void SetGraphicsSystemFactory(TGfxSystemFactory factory);
// Releases the process-wide system (at the end of the program or of a test).
void ReleaseDirect3D8Instance();
