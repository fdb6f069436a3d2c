// A graphics system and device that record every call with its arguments
// in order, for logic tests of the engine. Buffers and textures are backed
// by memory; Get* calls answer what was set; state blocks behave as on the
// real device. Capabilities, adapters, modes and format checks come from a
// settable table, and any call can be made to fail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/graphics.h"

// One recorded call: its name ("SetRenderState") and its arguments as
// text, numbers in decimal, separated by ", " ("137, 1"). Resources are
// written as "tex#N", "vb#N", "ib#N" (N counts creations from 1), null as
// "nil", floats with FloatToStr.
struct TGfxCall {
  std::string Name;
  std::string Args;
  std::string Text() const { return Name + "(" + Args + ")"; }
};

// One fake adapter.
struct TFakeAdapter {
  std::string Description = "Fake adapter";
  D3DDISPLAYMODE DesktopMode{1024, 768, 60, D3DFMT_X8R8G8B8};
  // What EnumAdapterModes lists, in this order.
  std::vector<D3DDISPLAYMODE> Modes;
  D3DCAPS8 Caps{};
  // Display formats that pass CheckDeviceType full-screen; windowed checks
  // pass for the desktop format when WindowedOk.
  std::vector<D3DFORMAT> DeviceFormats{D3DFMT_X8R8G8B8};
  bool WindowedOk = true;
  // Depth formats that pass CheckDeviceFormat and CheckDepthStencilMatch.
  std::vector<D3DFORMAT> DepthFormats{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
};

// The capabilities the fake answers by default: those of the OpenGL
// device on Mesa's software renderer.
D3DCAPS8 DefaultGfxCaps();

// The call log and failure table shared by a fake system and its devices.
class TRecordingLog {
 public:
  const std::vector<TGfxCall>& Calls() const { return FCalls; }
  std::vector<std::string> Texts() const;
  // Texts of the calls with this name, in order.
  std::vector<std::string> Texts(const std::string& name) const;
  size_t Count(const std::string& name) const;
  void Clear() { FCalls.clear(); }
  // The next `times` calls of `name` answer `result` and do nothing else.
  void FailNext(const std::string& name, HRESULT result, int times = 1);
  // Recording can be paused (nothing is logged, failures still apply).
  bool Enabled = true;

  void Add(std::string name, std::string args);
  // The injected failure for this call, or D3D_OK.
  // By the call's name without making a string of it: every call of the
  // device asks, so the look-up must not allocate.
  HRESULT TakeFailure(std::string_view name);

 private:
  std::vector<TGfxCall> FCalls;
  std::map<std::string, std::vector<HRESULT>, std::less<>> FFailures;
};

class TRecordingSystem : public IGfxSystem {
 public:
  // One adapter with the default capabilities and modes 640x480, 800x600,
  // 1024x768 in X8R8G8B8 unless adapters are given.
  explicit TRecordingSystem(std::vector<TFakeAdapter> adapters = {});
  ~TRecordingSystem() override;

  TRecordingLog& Log() { return *FLog; }
  std::shared_ptr<TRecordingLog> SharedLog() { return FLog; }
  std::vector<TFakeAdapter>& Adapters() { return FAdapters; }

  uint32_t GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER8& identifier) override;
  uint32_t GetAdapterModeCount(uint32_t adapter) override;
  HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE& displayMode) override;
  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE& mode) override;
  HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          bool windowed) override;
  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8& caps) override;
  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, TGfxWindow* focusWindow, uint32_t behaviorFlags,
                       D3DPRESENT_PARAMETERS& params, std::unique_ptr<IGfxDevice>& device) override;

 private:
  std::shared_ptr<TRecordingLog> FLog;
  std::vector<TFakeAdapter> FAdapters;
};

// A recording device made without a system (caps from DefaultGfxCaps, an
// 800x600 back buffer unless params say otherwise).
std::unique_ptr<IGfxDevice> CreateRecordingDevice(std::shared_ptr<TRecordingLog> log,
                                                  const D3DPRESENT_PARAMETERS* params = nullptr,
                                                  const D3DCAPS8* caps = nullptr);
