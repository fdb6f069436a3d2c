/*
 * Finds out which adapters can render full-screen, pairs their display formats with depth formats,
 * and turns a stored or default choice into a device and a mode. Building a TD3DDeviceList runs
 * the whole enumeration: modes are filtered and sorted, a depth format is searched per display
 * format, and an adapter left without modes is dropped. LoadDeviceSettings then picks from the
 * finished list, and CreateDeviceListSafe wraps the construction with messages for the user. The
 * graphics system behind all this is made on first use and shared; a list keeps only a plain
 * pointer to it, so the system has to outlive the list.
 */
#include "engine3d/device/d3d_enum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/device/d3d_settings.h"
#include "platform/core/numbers.h"
#include "platform/graphics/gl_device.h"

// ---------------------------------------------------------------- formats

bool DepthFormatInfo(D3DFORMAT format, TDepthFormatInfo& info) {
  // Bits is the storage per pixel, not the depth precision: D24X8 reports 32 and D15S1 reports 16.
  // An unlisted format leaves info unwritten, so callers have to look at the result before reading
  // it.
  switch (format) {
    case D3DFMT_D16_LOCKABLE: info = {1, 0, 16}; return true;
    case D3DFMT_D32: info = {3, 0, 32}; return true;
    case D3DFMT_D15S1: info = {0, 1, 16}; return true;
    case D3DFMT_D24S8: info = {2, 3, 32}; return true;
    case D3DFMT_D24X8: info = {2, 0, 32}; return true;
    case D3DFMT_D24X4S4: info = {2, 2, 32}; return true;
    case D3DFMT_D16: info = {1, 0, 16}; return true;
    default: return false;
  }
}

uint32_t FormatBitCount(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8: return 8;
    case D3DFMT_INDEX16: return 16;
    case D3DFMT_INDEX32: return 32;
    default: {
      // Depth formats get their count from the table in DepthFormatInfo, so a depth format added
      // there is covered here as well.
      TDepthFormatInfo info;
      return DepthFormatInfo(format, info) ? info.Bits : 0;
    }
  }
}

uint32_t FormatAlphaBits(D3DFORMAT format) { return GetFormatAlphaBits(format); }

int CompareDisplayModes(const TD3DDisplayMode& a, const TD3DDisplayMode& b) {
  if (a.Width != b.Width) return a.Width < b.Width ? -1 : 1;
  if (a.Height != b.Height) return a.Height < b.Height ? -1 : 1;
  // The comparison is reversed on purpose: of two modes of equal size, the one with the higher
  // format number sorts first. FindNearestMode depends on this list order when sizes tie.
  if (a.Format != b.Format) return a.Format > b.Format ? -1 : 1;
  return 0;
}

std::string DisplayModeToText(const TD3DDisplayMode& mode) {
  // The last number is the storage size, so X8R8G8B8 shows as 32 although only 24 bits carry
  // colour.
  return IntToStr(mode.Width) + "x" + IntToStr(mode.Height) + "x" + IntToStr(FormatBitCount(mode.Format));
}

// ---------------------------------------------------------------- depth search

namespace {

// Preference rows: [stencil group][depth order] -> six formats in order.
constexpr D3DFORMAT kDepthRows[2][4][6] = {
    {
        {D3DFMT_D15S1, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D32},
        {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D15S1},
        {D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D16, D3DFMT_D15S1},
        {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D15S1},
    },
    {
        {D3DFMT_D15S1, D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32},
        {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1, D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32},
        {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16},
        {D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D15S1, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16},
    },
};

}  // namespace

bool FindDepthStencilFormat(IGfxSystem& d3d, uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass,
                            uint8_t stencilGroup, uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT& depthFormat) {
  // Both values index kDepthRows directly, so they are checked before the table is read.
  if (stencilGroup > 1 || depthOrder > 3)
    throw EDirect3DError("FindDepthStencilFormat: Invalid depth order or stencil group.");
  for (D3DFORMAT candidate : kDepthRows[stencilGroup][depthOrder]) {
    TDepthFormatInfo info;
    // The result can be ignored because DepthFormatInfo knows each format that occurs in
    // kDepthRows.
    DepthFormatInfo(candidate, info);
    // The minimums skip entries but keep the row's order. In group 0, order 0, a minimum depth
    // class of 2 passes over D15S1 and D16, so D24X8 is the first one put to the adapter. A
    // minimum stencil class of 3 leaves D24S8 alone in any row.
    if (info.DepthClass < minDepthClass || info.StencilClass < minStencilClass) continue;
    HRESULT hr = d3d.CheckDeviceFormat(adapter, type, displayFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                       candidate);
    if (hr == D3DERR_NOTAVAILABLE) continue;
    CheckDirect3D(hr, "FindDepthStencilFormat(CheckDeviceFormat)");
    // Being usable as a depth buffer is not enough: the format must also work together with the
    // render target, which has the display format here. When no candidate passes both checks,
    // depthFormat keeps the caller's value.
    hr = d3d.CheckDepthStencilMatch(adapter, type, displayFormat, displayFormat, candidate);
    if (hr == D3DERR_NOTAVAILABLE) continue;
    CheckDirect3D(hr, "FindDepthStencilFormat(CheckDepthStencilMatch)");
    depthFormat = candidate;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- TD3DDevice

TD3DDevice::TD3DDevice(TD3DDeviceList& list, uint32_t adapter, D3DDEVTYPE type)
    : Adapter(adapter), DeviceType(type), FList(list) {
  // The device keeps a reference to the list, which must outlive it. The list is still under
  // construction when this runs, but its D3D pointer is already set, and that is all that is used
  // here.
  D3DADAPTER_IDENTIFIER8 id{};
  CheckDirect3D(list.D3D().GetAdapterIdentifier(adapter, 0, id), "TD3DDevice.Create(GetAdapterIdentifier)");
  // The length is bounded by the array size, so a description that fills the array without a
  // terminator is still read correctly.
  Description.assign(id.Description, strnlen(id.Description, sizeof id.Description));
  CheckDirect3D(list.D3D().GetDeviceCaps(adapter, type, Caps), "TD3DDevice.Create(GetDeviceCaps)");
}

const TD3DDisplayMode& TD3DDevice::GetDisplayMode(int index) const {
  if (index < 0 || index >= ModeCount()) throw EListError(RtlConsts::SListIndexError, index);
  return Modes[static_cast<size_t>(index)];
}

bool TD3DDevice::HasFormat(D3DFORMAT format) const {
  return std::any_of(Modes.begin(), Modes.end(), [&](const TD3DDisplayMode& m) { return m.Format == format; });
}

D3DFORMAT TD3DDevice::DepthFormatOf(D3DFORMAT displayFormat) const {
  for (const TD3DFormatDepth& fd : FormatDepths)
    if (fd.DisplayFormat == displayFormat) return fd.DepthFormat;
  // Unknown doubles as the sign that a display format cannot be used full-screen; AddAdapter
  // filters the modes by it.
  return D3DFMT_UNKNOWN;
}

// Width, height and format are taken by value and mode is written last, so a caller may pass the
// fields of the same object that receives the result, as LoadDeviceSettings does.
void TD3DDevice::FindNearestMode(uint32_t width, uint32_t height, TD3DDisplayMode& mode, D3DFORMAT format) const {
  // With nothing to choose from, the request itself is returned unchanged.
  if (Modes.empty()) {
    mode = {width, height, format};
    return;
  }
  // 1. A format the device lacks becomes one of the nearest bit count.
  if (!HasFormat(format)) {
    static constexpr uint32_t k24[3] = {24, 32, 16}, k32[3] = {32, 24, 16}, kOther[3] = {16, 24, 32};
    const uint32_t bits = FormatBitCount(format);
    // A 32-bit request tries 32, then 24, then 16 bits. On a device with only X8R8G8B8 and R5G6B5
    // modes, a request for A8R8G8B8 therefore becomes X8R8G8B8.
    const uint32_t* order = bits == 24 ? k24 : bits == 32 ? k32 : kOther;
    bool found = false;
    for (int i = 0; i < 3 && !found; ++i)
      for (const TD3DDisplayMode& m : Modes)
        if (FormatBitCount(m.Format) == order[i]) {
          format = m.Format;  // the last one in list order wins
          found = true;
        }
    // None of the three bit counts occurs, so the first mode decides. In each case format now
    // belongs to at least one listed mode, and the search below relies on that.
    if (!found) format = Modes.front().Format;
  }
  // 2. The mode of that format nearest in both width and height, searched
  // from the last to the first.
  const auto diff = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
  uint32_t bestW = 9999999, bestH = 9999999;
  const TD3DDisplayMode* best = nullptr;
  for (auto it = Modes.rbegin(); it != Modes.rend(); ++it) {
    if (it->Format != format) continue;
    // A candidate must be at least as near on both axes to replace the best so far. For 1000x700,
    // 1280x720 is met first (off by 280 and 20); 1024x768 is off by 24 and 68 and loses on height,
    // so 1280x720 stays. On a full tie the later candidate wins, which is the smaller mode:
    // 900x600 between 800x600 and 1000x600 gives 800x600.
    if (diff(it->Width, width) <= diff(bestW, width) && diff(it->Height, height) <= diff(bestH, height)) {
      bestW = it->Width;
      bestH = it->Height;
      best = &*it;
    }
  }
  // A request beyond every real mode (sizes near the search's start value)
  // still gets a listed mode: the largest of the format.
  if (!best)
    for (const TD3DDisplayMode& m : Modes)
      if (m.Format == format) best = &m;
  // Here best cannot be null, because step 1 made sure that some mode has this format.
  mode = *best;
}

TD3DDisplayMode TD3DDevice::GetDefaultDisplayMode() const {
  TD3DDisplayMode mode;
  FindNearestMode(800, 600, mode, D3DFMT_A8R8G8B8);
  return mode;
}

void TD3DDevice::UpdateDesktopFormat() {
  IGfxSystem& d3d = FList.D3D();
  CheckDirect3D(d3d.GetAdapterDisplayMode(Adapter, DesktopMode),
                "TD3DDevice.UpdateDesktopFormat(GetAdapterDisplayMode)");
  // Cleared before the checks, so that the early return or a raised error leaves the device marked
  // as unable to render windowed instead of keeping results for an earlier desktop format.
  CanRenderWindowed = false;
  WindowedDepthFormat = D3DFMT_UNKNOWN;
  HRESULT hr = d3d.CheckDeviceType(Adapter, DeviceType, DesktopMode.Format, DesktopMode.Format, true);
  if (hr == D3DERR_NOTAVAILABLE) return;
  CheckDirect3D(hr, "TD3DDevice.UpdateDesktopFormat(CheckDeviceType)");
  D3DFORMAT depth = D3DFMT_UNKNOWN;
  if (FindDepthStencilFormat(d3d, FList.MinDepthClass(), FList.DepthOrder(), FList.MinStencilClass(),
                             FList.StencilGroup(), Adapter, DeviceType, DesktopMode.Format, depth)) {
    // Recorded even when the capabilities rule out windowed rendering, so a known depth format
    // alone does not mean that CanRenderWindowed is set.
    WindowedDepthFormat = depth;
    if (Caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) CanRenderWindowed = true;
  }
}

// ---------------------------------------------------------------- TD3DDeviceList

TD3DDeviceList::TD3DDeviceList(int32_t minWidth, int32_t defaultWidth, int32_t minHeight, int32_t defaultHeight,
                               uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass,
                               uint8_t stencilGroup, IGfxSystem* d3d)
    : FD3D(d3d ? d3d : &GetDirect3D8Instance()),
      FMinDepthClass(minDepthClass),
      FDepthOrder(depthOrder),
      FDefaultHeight(defaultHeight),
      FMinHeight(minHeight),
      FMinStencilClass(minStencilClass),
      FStencilGroup(stencilGroup),
      FDefaultWidth(defaultWidth),
      FMinWidth(minWidth) {
  if (stencilGroup > 1 || depthOrder > 3)
    throw EDirect3DError("TD3DDeviceList.Create: Invalid depth order or stencil group.");
  // Adapters are added from the last to the first, so adapter 0, if kept, ends up at the end of
  // the list. LoadDeviceSettings lets the last match win and thereby prefers the lowest adapter
  // number.
  for (uint32_t adapter = FD3D->GetAdapterCount(); adapter-- > 0;) AddAdapter(adapter);
}

TD3DDeviceList::~TD3DDeviceList() = default;

void TD3DDeviceList::AddAdapter(uint32_t adapter) {
  // a. The distinct modes of at least the minimum size, and their formats.
  std::vector<TD3DDisplayMode> modes;
  std::vector<D3DFORMAT> formats;
  const uint32_t count = FD3D->GetAdapterModeCount(adapter);
  for (uint32_t i = 0; i < count; ++i) {
    D3DDISPLAYMODE dm{};
    CheckDirect3D(FD3D->EnumAdapterModes(adapter, i, dm), "TD3DDeviceList.Create(EnumAdapterModes)");
    // Both sides are compared as signed 64-bit values; in unsigned arithmetic a negative minimum
    // would turn into a huge one and reject the modes.
    if (int64_t(dm.Width) < FMinWidth || int64_t(dm.Height) < FMinHeight) continue;
    TD3DDisplayMode m{dm.Width, dm.Height, dm.Format};
    // The adapter can report one size and format several times with different refresh rates. Those
    // collapse into one entry here, since the rate is not part of TD3DDisplayMode.
    if (std::find(modes.begin(), modes.end(), m) != modes.end()) continue;
    modes.push_back(m);
    if (std::find(formats.begin(), formats.end(), m.Format) == formats.end()) formats.push_back(m.Format);
  }
  std::stable_sort(modes.begin(), modes.end(),
                   [](const TD3DDisplayMode& a, const TD3DDisplayMode& b) { return CompareDisplayModes(a, b) < 0; });

  // b. The HAL device of the adapter.
  auto device = std::make_unique<TD3DDevice>(*this, adapter, D3DDEVTYPE_HAL);

  // c. A depth format for each display format that works full-screen.
  std::vector<D3DFORMAT> depths(formats.size(), D3DFMT_UNKNOWN);
  // The depths run parallel to the formats. An entry that stays unknown, because the device check
  // or the depth search found nothing, removes that display format in step d.
  for (size_t i = 0; i < formats.size(); ++i) {
    HRESULT hr = FD3D->CheckDeviceType(adapter, D3DDEVTYPE_HAL, formats[i], formats[i], false);
    if (hr == D3DERR_NOTAVAILABLE) continue;
    CheckDirect3D(hr, "TD3DDeviceList.Create(CheckDeviceType)");
    D3DFORMAT depth = D3DFMT_UNKNOWN;
    if (FindDepthStencilFormat(*FD3D, FMinDepthClass, FDepthOrder, FMinStencilClass, FStencilGroup, adapter,
                               D3DDEVTYPE_HAL, formats[i], depth))
      depths[i] = depth;
  }

  // d. The formats with a depth format, last to first, then their modes.
  for (size_t i = formats.size(); i-- > 0;)
    if (depths[i] != D3DFMT_UNKNOWN) device->FormatDepths.push_back({formats[i], depths[i]});
  // FormatDepths must be complete before this loop, as DepthFormatOf looks it up. The modes keep
  // their sorted order.
  for (const TD3DDisplayMode& m : modes)
    if (device->DepthFormatOf(m.Format) != D3DFMT_UNKNOWN) device->Modes.push_back(m);

  // e. Only a device with modes is kept.
  if (device->Modes.empty()) return;
  // Done only for a device that is kept, so a failing desktop query on a dropped adapter cannot
  // abort the enumeration.
  device->UpdateDesktopFormat();
  FDevices.push_back(std::move(device));
}

// The list keeps ownership; the pointer is valid as long as the list exists.
TD3DDevice* TD3DDeviceList::GetDevice(int index) const {
  if (index < 0 || index >= GetCount()) throw EListError(RtlConsts::SListIndexError, index);
  return FDevices[static_cast<size_t>(index)].get();
}

void TD3DDeviceList::UpdateDesktopFormats() {
  // An error raised for one device ends the loop, and the devices after it keep their earlier
  // desktop data.
  for (auto& device : FDevices) device->UpdateDesktopFormat();
}

// ---------------------------------------------------------------- settings

void LoadDeviceSettings(const TD3DDeviceList& list, bool useRegistry, TD3DDevice*& device, bool& windowed,
                        TD3DDisplayMode& mode) {
  device = nullptr;
  windowed = true;
  // Negative defaults are raised to 0 first, as the conversion to unsigned would make them
  // enormous.
  mode = {static_cast<uint32_t>(std::max(0, list.DefaultWidth())),
          static_cast<uint32_t>(std::max(0, list.DefaultHeight())), D3DFMT_X8R8G8B8};
  if (useRegistry) {
    TD3DSettings& s = D3DSettings();
    const std::string description = s.ReadString("D3DAdapter", "");
    const int32_t type = s.ReadInteger("D3DDevice", 1);
    for (int i = 0; i < list.GetCount(); ++i) {
      TD3DDevice* d = list.GetDevice(i);
      // The loop goes on after a match, so of two identical cards the one later in the list is
      // taken, which has the lower adapter number.
      if (d->Description == description && int64_t(d->DeviceType) == type) device = d;
    }
    // Sizes are read as stored; a negative one asks for the smallest mode.
    mode.Width = static_cast<uint32_t>(std::max(0, s.ReadInteger("DisplayWidth", int32_t(mode.Width))));
    mode.Height = static_cast<uint32_t>(std::max(0, s.ReadInteger("DisplayHeight", int32_t(mode.Height))));
    // The stored number is not checked here. FindNearestMode replaces a format the device lacks,
    // provided a device was found.
    mode.Format = static_cast<D3DFORMAT>(s.ReadInteger("DisplayFormat", int32_t(mode.Format)));
    windowed = s.ReadBool("Windowed", windowed);
  }
  // Reached without stored settings or when the stored adapter is no longer present; in the second
  // case the stored size, format and windowed flag still apply. Preferred is the last HAL device
  // that can render windowed, then the last HAL device, then the first entry.
  if (!device) {
    TD3DDevice* lastHal = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
      TD3DDevice* d = list.GetDevice(i);
      if (d->DeviceType != D3DDEVTYPE_HAL) continue;
      lastHal = d;
      if (d->CanRenderWindowed) device = d;
    }
    if (!device) device = lastHal;
    if (!device && list.GetCount() > 0) device = list.GetDevice(0);
  }
  // With an empty list, device stays null and mode holds the bare request, so callers must test
  // device before using either.
  if (device) device->FindNearestMode(mode.Width, mode.Height, mode, mode.Format);
}

void SaveDeviceSettings(const TD3DDevice* device, const TD3DDisplayMode& mode, bool windowed) {
  // The value names must match those read by LoadDeviceSettings, and the type written without a
  // device equals the default used there.
  TD3DSettings& s = D3DSettings();
  s.WriteString("D3DAdapter", device ? device->Description : std::string());
  s.WriteInteger("D3DDevice", device ? int32_t(device->DeviceType) : 1);
  s.WriteInteger("DisplayWidth", int32_t(mode.Width));
  s.WriteInteger("DisplayHeight", int32_t(mode.Height));
  s.WriteInteger("DisplayFormat", int32_t(mode.Format));
  s.WriteBool("Windowed", windowed);
}

// ---------------------------------------------------------------- safe creation

namespace {

// Texts by language: English, Dutch, German, French, Spanish, Italian,
// Danish, Swedish. Empty slots show the English text. Windows-1252 bytes.
using TEnumText = const char* const[8];

constexpr TEnumText kNoAdapterText = {
    "No DirectX 8 compatible Graphics Adapter was found.",
    "Er is geen grafische kaart aangetroffen die DirectX 8 ondersteunt.",
    "Es konnte keine Direct X 8 Kompatible Grafikkarte gefunden werden.",
    "La carte graphique n'est pas compatible avec DirectX 8.",
    "",
    "Non \xE9 stata trovata una scheda grafica compatibile con DirectX 8.",
    "Der blev ikke fundet et DirectX 8 kompatibelt grafikkort.",
    "",
};

// In the German text the literal is split after the escape because a hex escape takes in as many
// hex digits as follow: the f of the next letters would otherwise become part of the character
// code.
constexpr TEnumText kExaminationText = {
    "An error occured during examination of the available DirectX 8 support.",
    "Er is een fout opgetreden tijdens het opvragen van de beschikbare DirectX 8 ondersteuning.",
    "Ein Fehler wurde w\xE4hrend der Pr\xFC" "fung des vorhandenen DirectX 8 gefunden.",
    "Une erreur s'est produite durant l'examen de la version DirectX 8 disponible.",
    "",
    "Si \xE9 verificato un errore durante la verifica del supporto DirecttX.",
    "Der skete en fejl under unders\xF8gelsen af DirectX 8 support.",
    "",
};

// Only the English slot is filled, so a Dutch user, for example, sees a Dutch first sentence
// followed by this question in English.
constexpr TEnumText kQuestionText = {
    "Please check if your Graphics Adapter is DirectX 8 compatible. Also be sure to install the latest drivers "
    "for the device.\r\nYou can check if DirectX 8 or a higher version is properly working by running "
    "DXDiag.\r\n\r\nDo you wish to run DXDiag?",
    "", "", "", "", "", "", "",
};

constexpr TEnumText kDiagMissingText = {
    "DXDiag could no be found. Please install DirectX 8 or a higher version.",
    "DXDiag is niet op uw systeem aangetroffen. DirectX 8 of een hogere versie is niet correct "
    "ge\xEFnstalleerd.",
    "DXDiag konnte nicht gefunden werden. Installieren Sie bitte DirectX 8 oder eine h\xF6here Version.",
    "DXDiag ne peut \xEAtre trouv\xE9. Installez DirectX 8 ou une version sup\xE9rieure.",
    "",
    "Non trovo DXDiag. INstalla DirectX 8 o versioni superiori.",
    "DXDiag kunne ikke findes.  Installer venligst DirectX 8 eller en nyere version",
    "",
};

TD3DEnumDialogs& Dialogs() {
  // Created on the first call, so the dialogs can be installed at any point of start-up,
  // regardless of the initialisation order of other globals.
  static TD3DEnumDialogs dialogs;
  return dialogs;
}

std::string TextOf(TEnumText& text) {
  int language = Dialogs().CurrentLanguage ? Dialogs().CurrentLanguage() : 1;
  // The number indexes the array below, so 0 or 9, for example, falls back to 1.
  if (language < 1 || language > 8) language = 1;
  const char* s = text[language - 1];
  return std::string(*s ? s : text[0]);
}

}  // namespace

// Replaces all four callbacks at once; a member left empty in the new set does not keep its
// earlier callback.
void SetD3DEnumDialogs(TD3DEnumDialogs dialogs) { Dialogs() = std::move(dialogs); }

bool CreateDeviceListSafe(int32_t minWidth, int32_t defaultWidth, int32_t minHeight, int32_t defaultHeight,
                          uint8_t minDepthClass, uint8_t depthOrder, uint8_t minStencilClass, uint8_t stencilGroup,
                          std::unique_ptr<TD3DDeviceList>& list, IGfxSystem* d3d) {
  // Any list the caller still holds is destroyed first, so device pointers taken from it become
  // invalid even when the new build fails.
  list.reset();
  bool created = false;
  try {
    list = std::make_unique<TD3DDeviceList>(minWidth, defaultWidth, minHeight, defaultHeight, minDepthClass,
                                            depthOrder, minStencilClass, stencilGroup, d3d);
    created = true;
    // Raised within the try block so that an empty list takes the same path as a failed build. By
    // then created is true, which selects the text about a missing adapter instead of the one
    // about a failed examination.
    if (list->GetCount() == 0) throw EDirect3DError("CreateDeviceListSafe: No Direct3D devices found.");
    return true;
  } catch (const EDirect3DError&) {
    list.reset();
  }
  const TD3DEnumDialogs& dialogs = Dialogs();
  const std::string question = TextOf(created ? kNoAdapterText : kExaminationText) + " " + TextOf(kQuestionText);
  bool yes = false;
  if (dialogs.AskYesNo)
    yes = dialogs.AskYesNo(question);
  else
    std::fprintf(stderr, "%s\n", question.c_str());
  // An answer of Yes affects only what is shown; the result remains False and the list null.
  if (yes) {
    // Our own diagnostics stand in for the platform's tool: no program is
    // started.
    if (dialogs.ShowDiagnostics)
      dialogs.ShowDiagnostics(GraphicsDiagnosticsText(d3d));
    else if (dialogs.ShowError)
      dialogs.ShowError(TextOf(kDiagMissingText));
  }
  return false;
}

std::string GraphicsDiagnosticsText(IGfxSystem* d3d) {
  std::string text;
  // Text collected before an exception is kept, and the reason is appended to it. A query that
  // merely returns a failure code leaves out its own lines, and the report goes on.
  try {
    IGfxSystem& sys = d3d ? *d3d : GetDirect3D8Instance();
    const uint32_t count = sys.GetAdapterCount();
    text += "Graphics adapters: " + IntToStr(count) + "\r\n";
    for (uint32_t a = 0; a < count; ++a) {
      text += "\r\nAdapter " + IntToStr(a) + "\r\n";
      D3DADAPTER_IDENTIFIER8 id{};
      if (Succeeded(sys.GetAdapterIdentifier(a, 0, id))) {
        text += "  Renderer: " + std::string(id.Description, strnlen(id.Description, sizeof id.Description)) +
                "\r\n";
        text += "  Driver: " + std::string(id.Driver, strnlen(id.Driver, sizeof id.Driver)) + "\r\n";
      }
      D3DDISPLAYMODE desk{};
      if (Succeeded(sys.GetAdapterDisplayMode(a, desk)))
        text += "  Desktop: " + DisplayModeToText({desk.Width, desk.Height, desk.Format}) + "\r\n";
      text += "  Full-screen modes: " + IntToStr(sys.GetAdapterModeCount(a)) + "\r\n";
      D3DCAPS8 caps{};
      if (Succeeded(sys.GetDeviceCaps(a, D3DDEVTYPE_HAL, caps))) {
        text += "  Hardware transform and lighting: " +
                std::string((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? "yes" : "no") + "\r\n";
        text += "  Windowed rendering: " +
                std::string((caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? "yes" : "no") + "\r\n";
        text += "  Largest texture: " + IntToStr(caps.MaxTextureWidth) + "x" + IntToStr(caps.MaxTextureHeight) +
                "\r\n";
        text += "  Lights enabled at once: " + IntToStr(caps.MaxActiveLights) + "\r\n";
        text += "  Texture stages: " + IntToStr(caps.MaxTextureBlendStages) + "\r\n";
        text += "  Table fog: " + std::string((caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) ? "yes" : "no") +
                ", range fog: " + std::string((caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) ? "yes" : "no") +
                "\r\n";
      }
    }
  } catch (const Exception& e) {
    text += "No graphics system could be made: " + e.Message() + "\r\n";
  }
  return text;
}

// ---------------------------------------------------------------- the system object

namespace {

struct TSystemHolder {
  std::unique_ptr<IGfxSystem> System;
  TGfxSystemFactory Factory;
};

TSystemHolder& Holder() {
  static TSystemHolder holder;
  return holder;
}

}  // namespace

IGfxSystem& GetDirect3D8Instance() {
  // A system that exists is returned as it is. When creation yields nothing, the holder stays
  // empty, so the next call tries again.
  TSystemHolder& h = Holder();
  if (!h.System) {
    if (h.Factory)
      h.System = h.Factory();
    else
      h.System = CreateOffscreenGraphicsSystem();
    if (!h.System) throw EDirect3DError("GetDirect3D8Instance: Could not create IDirect3D8");
    // The layer leaves floating-point exceptions masked, as the platform
    // requires; nothing to restore here.
  }
  return *h.System;
}

// Has no effect on a system already made: install the factory before the first use, or release the
// system afterwards.
void SetGraphicsSystemFactory(TGfxSystemFactory factory) { Holder().Factory = std::move(factory); }

// The factory stays installed, so a later GetDirect3D8Instance builds a new system. Device lists
// made on the old one hold a plain pointer to it and must be gone or unused by then.
void ReleaseDirect3D8Instance() { Holder().System.reset(); }
