// Value types and constants of the graphics layer.
//
// The names and numbers are those of the 3D device interface the engine was
// written against, because the numbers are stored in files, state blocks,
// settings ("DisplayFormat") and compared by the engine's logic. Everything
// here is plain data: the layer's implementations (OpenGL and the recording
// fake) interpret it. Angles are radians, colours are floats 0..1 unless a
// type says ARGB.
#pragma once

#include <cstdint>
#include <string>

// Result of every layer call: 0 is success, negative values are failures.
using HRESULT = int32_t;

// The code goes into the low 16 bits of a fixed upper half, so it must stay below 0x10000. The
// upper half has bit 31 set, which makes the signed result negative and therefore a failure.
// Example: 2152 is 0x868, giving 0x88760868.
constexpr HRESULT MakeD3DResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

inline constexpr HRESULT D3D_OK = 0;
// Positive, so Succeeded is true for it although it differs from D3D_OK. Comparing a result with
// D3D_OK is stricter than calling Succeeded.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DResult(2077);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DResult(2078);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DResult(2079);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DResult(2082);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
// Lost and not reset are two steps of one recovery. While lost, the device cannot be reset yet;
// D3DERR_DEVICENOTRESET means that it can be reset now.
inline constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
inline constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DResult(2157);
// Results of the texture, image and mesh helpers.
inline constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = MakeD3DResult(2900);
inline constexpr HRESULT D3DXERR_INVALIDMESH = MakeD3DResult(2901);
inline constexpr HRESULT D3DXERR_CANNOTATTRSORT = MakeD3DResult(2902);
inline constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DResult(2905);
// This and the next three are general system codes with their own upper halves, so they are
// written out in full and do not go through MakeD3DResult. Bit 31 is set here too, so Failed
// catches them.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Only the sign counts, so positive codes such as S_FALSE are successes too.
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The result code's name ("D3DERR_DEVICELOST") and its standard description
// ("The device is lost and cannot be restored at the current time, so
// rendering is not possible."). Unknown codes give "Unknown" and
// "Unknown error 0x........".
std::string DXGetErrorString(HRESULT hr);
std::string DXGetErrorDescription(HRESULT hr);

// 32-bit colour, 0xAARRGGBB.
using D3DCOLOR = uint32_t;
// Each channel is cut to its low 8 bits, not clamped: 256 becomes 0, so callers must clamp first.
// Example: (0x80, 0xFF, 0x40, 0) gives 0x80FF4000.
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Sets alpha to 0xFF, so the colour is opaque: (255, 0, 0) gives 0xFFFF0000. A hand-written
// 0x00FF0000 would be fully transparent wherever alpha is used.
constexpr D3DCOLOR D3DCOLOR_XRGB(uint32_t r, uint32_t g, uint32_t b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

// Enumerations are kept as 32-bit numbers: they are stored in state blocks
// and settings exactly as numbers.
using D3DFORMAT = uint32_t;
using D3DRENDERSTATETYPE = uint32_t;
using D3DTEXTURESTAGESTATETYPE = uint32_t;
using D3DTRANSFORMSTATETYPE = uint32_t;
using D3DPRIMITIVETYPE = uint32_t;
using D3DPOOL = uint32_t;
using D3DDEVTYPE = uint32_t;
using D3DRESOURCETYPE = uint32_t;
using D3DLIGHTTYPE = uint32_t;
using D3DZBUFFERTYPE = uint32_t;
using D3DSHADEMODE = uint32_t;
using D3DFILLMODE = uint32_t;
using D3DMATERIALCOLORSOURCE = uint32_t;

// ---------------------------------------------------------------- records

struct D3DVECTOR {
  float x, y, z;
};

// The order is r, g, b, a, while a packed D3DCOLOR has alpha in its top byte. Converting between
// the two means reordering as well as scaling by 255.
struct D3DCOLORVALUE {
  float r, g, b, a;
};

// 4x4 matrix, row-major, for row vectors: v' = v * M, translation in the
// fourth row (_41, _42, _43). 64 bytes.
struct D3DMATRIX {
  // Both views share the same 16 floats. The names count from 1 and the array from 0, so _43 is
  // m[3][2], the z translation.
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
// Sixteen floats without padding, so a matrix can be copied or compared in size as one 64-byte
// block.
static_assert(sizeof(D3DMATRIX) == 64);

// The empty braces clear the matrix first, so only the diagonal has to be written. A row vector
// multiplied by the result comes back unchanged.
constexpr D3DMATRIX IdentityMatrix() {
  D3DMATRIX r{};
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

// Pixel rectangle, right and bottom exclusive.
struct TGfxRect {
  // With exclusive edges the width is right - left, with no + 1: left 10 and right 20 cover the
  // ten pixels 10 to 19. The fields are signed, so a rectangle may begin left of or above the
  // origin.
  int32_t left, top, right, bottom;
};

// Rectangle of Clear: x1, y1 inclusive, x2, y2 exclusive, in back-buffer
// pixels from the top left.
struct D3DRECT {
  int32_t x1, y1, x2, y2;
};

// Viewport in back-buffer pixels from the top left; MinZ..MaxZ within 0..1.
struct D3DVIEWPORT8 {
  // Unlike the rectangles, this holds an origin and a size: the right edge is X + Width. The
  // fields are unsigned, so a negative origin cannot be expressed and would wrap to a huge number.
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

// Material: 68 bytes, stored as it is in files and state blocks.
struct D3DMATERIAL8 {
  // Four colours of 16 bytes each and the 4-byte exponent make up the 68 bytes. The order of the
  // fields is part of the stored layout.
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  // Specular exponent.
  float Power;
};
// Stops the build when a field is added or widened, because stored materials would then be read at
// the wrong offsets. It does not notice two fields of equal size being swapped.
static_assert(sizeof(D3DMATERIAL8) == 68);

// Light types start at 1, so a zero-filled D3DLIGHT8 has no valid type until Type is set.
inline constexpr D3DLIGHTTYPE D3DLIGHT_POINT = 1;
inline constexpr D3DLIGHTTYPE D3DLIGHT_SPOT = 2;
inline constexpr D3DLIGHTTYPE D3DLIGHT_DIRECTIONAL = 3;

// Light in world space. Range in world units (point and spot lights give
// nothing beyond it); attenuation 1 / (a0 + a1 d + a2 d^2); Theta and Phi
// the inner and outer cone angles of a spot light (whole angles, radians).
struct D3DLIGHT8 {
  // Type decides which of the later fields count. A directional light uses Direction but no
  // position, range or attenuation; a point light uses Position but no direction; a spot light
  // uses both, with the cone fields.
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  // Falloff shapes how a spot light fades between the inner and the outer cone; 1 gives an even
  // fade.
  float Range, Falloff;
  // Factors of the constant, linear and squared distance terms. With 1, 0 and 0.25 at distance 2
  // the light is 1 / (1 + 0 + 1) = 0.5. At least one must be nonzero, or the divisor is zero.
  float Attenuation0, Attenuation1, Attenuation2;
  // Being whole angles, they are halved before comparison with the angle from the light's axis: a
  // Phi of pi/2 reaches pi/4 to each side. Theta must not exceed Phi.
  float Theta, Phi;
};
// 4 bytes of type, 48 of colours, 24 of vectors and 28 of single floats give 104, so there is no
// padding.
static_assert(sizeof(D3DLIGHT8) == 104);

struct D3DDISPLAYMODE {
  uint32_t Width, Height;
  // Hz; 0 is the adapter's default.
  uint32_t RefreshRate;
  D3DFORMAT Format;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  // Bytes of the surface.
  uint32_t Size;
  uint32_t MultiSampleType;
  // In pixels, for compressed formats too, whereas the pitch of a locked compressed surface counts
  // rows of blocks.
  uint32_t Width, Height;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next (one row of 4x4 blocks for DXTn).
  int32_t Pitch;
  // Start of the locked area, usable only until it is unlocked. Row y begins y * Pitch bytes
  // further on, so cast to a byte pointer before adding. Step by Pitch and not by width times
  // pixel size, since rows may be padded.
  void* pBits;
};

struct D3DADAPTER_IDENTIFIER8 {
  // Fixed-size text including its terminating zero, so at most 511 characters fit.
  char Driver[512];
  // Here the OpenGL renderer's name.
  char Description[512];
  // Two halves of one 64-bit version number. Compare the high part first, and the low part only
  // when the high parts are equal.
  uint32_t DriverVersionLowPart, DriverVersionHighPart;
  uint32_t VendorId, DeviceId, SubSysId, Revision;
  // Sixteen raw bytes, the size of a GUID; this is not text and has no terminator.
  uint8_t DeviceIdentifier[16];
  uint32_t WHQLLevel;
};

// The forward declaration is enough because D3DPRESENT_PARAMETERS holds only a pointer to the
// window. It keeps graphics.h out of this header.
struct TGfxWindow;  // graphics.h

struct D3DPRESENT_PARAMETERS {
  uint32_t BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t SwapEffect;
  // The window that Present shows the back buffer in; null renders off
  // screen only (tests, benchmarks).
  TGfxWindow* hDeviceWindow;
  // All bits set (TRUE as the engine stores it) or 0.
  int32_t Windowed;
  // Test this and Windowed for nonzero, not for equality with 1: a value with all bits set reads
  // as -1 in an int32_t. The format below matters only when this is nonzero.
  int32_t EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  uint32_t Flags;
  // This and the interval below apply to full-screen mode. The interval takes one of the
  // D3DPRESENT_INTERVAL_ values.
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t FullScreen_PresentationInterval;
};

// Device capabilities; the fields the engine reads, in their usual order.
struct D3DCAPS8 {
  // The Caps fields below are bit masks to be tested with &, while the Max fields are plain limits
  // to be compared with.
  D3DDEVTYPE DeviceType;
  uint32_t AdapterOrdinal;
  uint32_t Caps, Caps2, Caps3;
  // Mask of the supported D3DPRESENT_INTERVAL_ values. D3DPRESENT_INTERVAL_DEFAULT is 0, so it has
  // no bit here and cannot be tested for.
  uint32_t PresentationIntervals;
  uint32_t CursorCaps;
  uint32_t DevCaps;
  uint32_t PrimitiveMiscCaps;
  // Tested with the D3DPRASTERCAPS_ bits, as PrimitiveMiscCaps is with D3DPMISCCAPS_ and
  // TextureCaps with D3DPTEXTURECAPS_. The bit values overlap between the groups (0x10 is both
  // ZTEST and CULLNONE), so a bit means something only with its own field.
  uint32_t RasterCaps;
  uint32_t ZCmpCaps;
  uint32_t SrcBlendCaps, DestBlendCaps;
  uint32_t AlphaCmpCaps;
  uint32_t ShadeCaps;
  uint32_t TextureCaps;
  uint32_t TextureFilterCaps, CubeTextureFilterCaps, VolumeTextureFilterCaps;
  uint32_t TextureAddressCaps, VolumeTextureAddressCaps;
  uint32_t LineCaps;
  uint32_t MaxTextureWidth, MaxTextureHeight;
  uint32_t MaxVolumeExtent;
  uint32_t MaxTextureRepeat;
  uint32_t MaxTextureAspectRatio;
  uint32_t MaxAnisotropy;
  float MaxVertexW;
  float GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom;
  float ExtentsAdjust;
  uint32_t StencilCaps;
  // The low 16 bits hold a number, the texture coordinate sets a vertex may have, and not flags.
  uint32_t FVFCaps;
  uint32_t TextureOpCaps;
  // Stages and textures are separate limits: a device may offer more blending stages than textures
  // that can be bound at once, so a multi-texture effect has to check both.
  uint32_t MaxTextureBlendStages;
  uint32_t MaxSimultaneousTextures;
  uint32_t VertexProcessingCaps;
  uint32_t MaxActiveLights;
  uint32_t MaxUserClipPlanes;
  uint32_t MaxVertexBlendMatrices;
  uint32_t MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  // Limit for a single draw call; larger batches must be split.
  uint32_t MaxPrimitiveCount;
  // A value above 0xFFFF means that 32-bit indices can be used; otherwise index buffers have to
  // stay with D3DFMT_INDEX16.
  uint32_t MaxVertexIndex;
  uint32_t MaxStreams;
  uint32_t MaxStreamStride;
  // The version is packed with the major number in the second-lowest byte and the minor number in
  // the lowest.
  uint32_t VertexShaderVersion;
  uint32_t MaxVertexShaderConst;
  uint32_t PixelShaderVersion;
  float MaxPixelShaderValue;
};

// ---------------------------------------------------------------- constants

inline constexpr uint32_t D3DADAPTER_DEFAULT = 0;
inline constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
inline constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;
inline constexpr D3DDEVTYPE D3DDEVTYPE_SW = 3;

// Creation flags are single bits joined with |.
inline constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
inline constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// A device is created with exactly one of the software, hardware and mixed flags.
// D3DCREATE_PUREDEVICE goes only with the hardware one.
inline constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Swap effects are plain numbers, not bits: 3 is COPY, not DISCARD and FLIP together.
inline constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t D3DSWAPEFFECT_FLIP = 2;
inline constexpr uint32_t D3DSWAPEFFECT_COPY = 3;
inline constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
// Presents without waiting for the vertical retrace. It is the top bit, so it must be kept in an
// unsigned field.
inline constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Formats.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  // The first character lands in the lowest byte, so the code reads in order in little-endian
  // memory: 'D', 'X', 'T', '1' gives 0x31545844. The cast to uint8_t comes first because char may
  // be signed, and a negative one would spread ones over the other bytes.
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}
inline constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
// Format names list the channels from the highest bits down. In little-endian memory the three
// bytes of such a pixel are therefore blue, green, red.
inline constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
// Same bit layout as D3DCOLOR, so a colour can be written to such a pixel unchanged.
inline constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
// X bits take up space but carry no alpha. The size matches A8R8G8B8, yet the top byte must not be
// read as opacity.
inline constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
// Green gets the sixth bit, since 5 + 6 + 5 fills 16 bits; shifts and masks differ from the 5-5-5
// formats below.
inline constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
inline constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
inline constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
inline constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
inline constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
inline constexpr D3DFORMAT D3DFMT_A8 = 28;
inline constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
inline constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
inline constexpr D3DFORMAT D3DFMT_A8P8 = 40;
// The byte is an index into a palette of 256 entries, so the pixel data alone does not give a
// colour. A8P8 adds a byte of alpha to the index.
inline constexpr D3DFORMAT D3DFMT_P8 = 41;
inline constexpr D3DFORMAT D3DFMT_L8 = 50;
inline constexpr D3DFORMAT D3DFMT_A8L8 = 51;
inline constexpr D3DFORMAT D3DFMT_A4L4 = 52;
// DXTn numbers are four-character codes far above the small numbers around them, so a table
// indexed directly by format cannot hold them. DXT1 packs 4x4 pixels into 8 bytes; the other four
// use 16.
inline constexpr D3DFORMAT D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1');
// DXT2 and DXT4 have the block layouts of DXT3 and DXT5, but their colours are already multiplied
// by alpha. Blending them like the other two would darken the edges.
inline constexpr D3DFORMAT D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2');
inline constexpr D3DFORMAT D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3');
inline constexpr D3DFORMAT D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4');
inline constexpr D3DFORMAT D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');
inline constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
inline constexpr D3DFORMAT D3DFMT_D32 = 71;
inline constexpr D3DFORMAT D3DFMT_D15S1 = 73;
// Letters in depth formats: D depth, S stencil, X unused bits. Only formats with an S part have a
// stencil buffer to clear or test.
inline constexpr D3DFORMAT D3DFMT_D24S8 = 75;
inline constexpr D3DFORMAT D3DFMT_D24X8 = 77;
inline constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
inline constexpr D3DFORMAT D3DFMT_D16 = 80;
inline constexpr D3DFORMAT D3DFMT_VERTEXDATA = 100;
// Two bytes per index, reaching vertex 65535 at most. D3DFMT_INDEX32 takes four bytes, so the
// format also decides the byte offset of an index.
inline constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
inline constexpr D3DFORMAT D3DFMT_INDEX32 = 102;

// Resource types, usages, pools, locks.
inline constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
inline constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
inline constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
inline constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

// Usages are bits joined with |. By the interface's rules, render targets and depth surfaces
// belong in D3DPOOL_DEFAULT.
inline constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
// A promise not to read the buffer back; data read through a lock on it cannot be relied on.
inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
inline constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
inline constexpr uint32_t D3DUSAGE_POINTS = 0x40;
// For contents rewritten often; it goes with the D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE locks and
// is not allowed in D3DPOOL_MANAGED.
inline constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

// By the interface's rules, resources of this pool must be released before a device reset and
// created again after it. Managed and system memory ones survive a reset. The value is 0, so a
// zero-filled description asks for this pool.
inline constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
inline constexpr D3DPOOL D3DPOOL_MANAGED = 1;
inline constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;

inline constexpr uint32_t D3DLOCK_READONLY = 0x10;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises not to touch data that earlier draw calls still use, so the lock need not
// wait. Breaking the promise can corrupt those draws.
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// The old contents are given up, so everything needed afterwards must be written again. The usual
// pattern appends with NOOVERWRITE and discards when the buffer is full.
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// Clear flags.
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
// Valid only when the depth buffer's format has stencil bits. The flags are joined: target and
// depth together are 0x3.
inline constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// Primitive types.
inline constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
// A strip shares vertices: n lines need n + 1, where a list needs 2n.
inline constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
// Each triangle after the first adds one vertex, so n triangles need n + 2: ten need 12, against
// 30 in a list. Every second triangle has reversed winding, which the device allows for when
// culling.
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
// All triangles share the first vertex; n of them need n + 2 vertices, as in a strip.
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

// Transforms. World matrix n (vertex blending) is 256 + n.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
// Texture matrix of stage n is 16 + n, which makes D3DTS_TEXTURE7 equal to 23 and matches the
// eight stages of GfxMaxTextureStages.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE7 = 23;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD1 = 257;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD2 = 258;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD3 = 259;
// For n of 0 to 3 this equals D3DTS_WORLD to D3DTS_WORLD3: n = 3 gives 259. The index is not
// checked, so a table indexed by transform number has to allow for the largest n in use.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(uint32_t n) { return 256 + n; }

// Render states.
inline constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
inline constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
inline constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
inline constexpr D3DRENDERSTATETYPE D3DRS_LINEPATTERN = 10;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
inline constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL = 16;
// While D3DRS_ALPHABLENDENABLE is on, the pixel becomes source * SRCBLEND combined with
// destination * DESTBLEND, the combination being D3DRS_BLENDOP.
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
// Names the winding that is thrown away, not the one that is kept.
inline constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
// Reference alpha from 0 to 255. A pixel is kept when its alpha compared with this by
// D3DRS_ALPHAFUNC holds, and only while D3DRS_ALPHATESTENABLE is on.
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
inline constexpr D3DRENDERSTATETYPE D3DRS_DITHERENABLE = 26;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZVISIBLE = 30;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
// Fog worked out per pixel; D3DRS_FOGVERTEXMODE is the per-vertex variant. Both take D3DFOG_
// values.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGTABLEMODE = 35;
// FOGSTART, FOGEND and FOGDENSITY hold the bits of a float.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGSTART = 36;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGEND = 37;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGDENSITY = 38;
inline constexpr D3DRENDERSTATETYPE D3DRS_EDGEANTIALIAS = 40;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZBIAS = 47;
inline constexpr D3DRENDERSTATETYPE D3DRS_RANGEFOGENABLE = 48;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILFAIL = 53;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILZFAIL = 54;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILPASS = 55;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILFUNC = 56;
// The test compares (reference & mask) with (stored value & mask), reference on the left: LESS
// passes when the reference is smaller. D3DRS_STENCILWRITEMASK limits only the writing.
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILREF = 57;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILMASK = 58;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILWRITEMASK = 59;
// An ARGB colour that the stages read through D3DTA_TFACTOR; one value serves all stages.
inline constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
// First of eight consecutive states, one per texture coordinate set: set n is 128 + n, ending at
// 135 just before D3DRS_CLIPPING.
inline constexpr D3DRENDERSTATETYPE D3DRS_WRAP0 = 128;
inline constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
inline constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGVERTEXMODE = 140;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
inline constexpr D3DRENDERSTATETYPE D3DRS_LOCALVIEWER = 142;
inline constexpr D3DRENDERSTATETYPE D3DRS_NORMALIZENORMALS = 143;
// The four source states take D3DMCS_ values and choose between the material and a vertex colour.
// The vertex colours count only while D3DRS_COLORVERTEX is on.
inline constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr D3DRENDERSTATETYPE D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr D3DRENDERSTATETYPE D3DRS_VERTEXBLEND = 151;
// A bit mask, not a switch: bit n turns on clip plane n, so planes 0 and 2 together are 0x5.
inline constexpr D3DRENDERSTATETYPE D3DRS_CLIPPLANEENABLE = 152;
inline constexpr D3DRENDERSTATETYPE D3DRS_SOFTWAREVERTEXPROCESSING = 153;
// Point sizes and the point scale factors are floats stored by their bits, like the fog distances;
// convert them with FloatToStateValue.
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE = 154;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MIN = 155;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSPRITEENABLE = 156;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALEENABLE = 157;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_A = 158;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_B = 159;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSCALE_C = 160;
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEANTIALIAS = 161;
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEMASK = 162;
inline constexpr D3DRENDERSTATETYPE D3DRS_POINTSIZE_MAX = 166;
inline constexpr D3DRENDERSTATETYPE D3DRS_INDEXEDVERTEXBLENDENABLE = 167;
// A mask with red 1, green 2, blue 4 and alpha 8: 0xF writes everything, 0 leaves the colour
// buffer untouched.
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
inline constexpr D3DRENDERSTATETYPE D3DRS_TWEENFACTOR = 170;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP = 171;
// One more than the largest render state number.
inline constexpr uint32_t D3DRS_COUNT = 176;

// Texture stage states.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
// The four matrix entries, like the luminance scale and offset further down, are floats carried by
// their bits.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT00 = 7;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT01 = 8;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT10 = 9;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVMAT11 = 10;
// The low 16 bits choose the vertex's coordinate set, the high 16 bits how coordinates are
// generated. D3DTSS_TCI_PASSTHRU is 0, so a plain set number uses the vertex's own coordinates.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSU = 13;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSV = 14;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BORDERCOLOR = 15;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAGFILTER = 16;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MINFILTER = 17;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPFILTER = 18;
// A float carried by its bits; negative values choose sharper, larger levels.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPMAPLODBIAS = 19;
// Index of the largest mip level that may be used. Level 0 is the full-size image, so raising this
// lowers the detail.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAXMIPLEVEL = 20;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAXANISOTROPY = 21;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLSCALE = 22;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BUMPENVLOFFSET = 23;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXTURETRANSFORMFLAGS = 24;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSW = 25;
// Third operand, read only by the operations that take three, D3DTOP_MULTIPLYADD and D3DTOP_LERP.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG0 = 26;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG0 = 27;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_RESULTARG = 28;
// Highest number plus one, so an array of this size can be indexed by the state itself. Slots 0
// and 12 have no constant in this list.
inline constexpr uint32_t D3DTSS_COUNT = 29;
inline constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0;
// Texture stages of the device.
inline constexpr uint32_t GfxMaxTextureStages = 8;

// Texture operations.
inline constexpr uint32_t D3DTOP_DISABLE = 1;
// D3DTOP_DISABLE as a colour operation ends the chain: that stage and the ones after it are
// skipped. This one passes its first argument through unchanged.
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
// Doubling restores brightness lost by multiplying: 0.5 * 0.5 * 2 = 0.5. The result is clamped.
inline constexpr uint32_t D3DTOP_MODULATE2X = 5;
inline constexpr uint32_t D3DTOP_MODULATE4X = 6;
inline constexpr uint32_t D3DTOP_ADD = 7;
// Adds and subtracts 0.5, so 0.5 in either argument is neutral: 0.7 + 0.5 - 0.5 = 0.7.
inline constexpr uint32_t D3DTOP_ADDSIGNED = 8;
inline constexpr uint32_t D3DTOP_ADDSIGNED2X = 9;
inline constexpr uint32_t D3DTOP_SUBTRACT = 10;
// Computes a + b - a * b, which does not exceed 1 for inputs within 0..1: 0.5 and 0.5 give 0.75.
inline constexpr uint32_t D3DTOP_ADDSMOOTH = 11;
// The blend operations mix arg1 * alpha + arg2 * (1 - alpha) and differ in where alpha comes from:
// vertex, texture, texture factor or previous stage.
inline constexpr uint32_t D3DTOP_BLENDDIFFUSEALPHA = 12;
inline constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
inline constexpr uint32_t D3DTOP_BLENDFACTORALPHA = 14;
// For colours already multiplied by alpha: arg1 + arg2 * (1 - alpha), so arg1 is not scaled a
// second time.
inline constexpr uint32_t D3DTOP_BLENDTEXTUREALPHAPM = 15;
inline constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
inline constexpr uint32_t D3DTOP_PREMODULATE = 17;
inline constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
inline constexpr uint32_t D3DTOP_MODULATECOLOR_ADDALPHA = 19;
inline constexpr uint32_t D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20;
inline constexpr uint32_t D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21;
inline constexpr uint32_t D3DTOP_BUMPENVMAP = 22;
inline constexpr uint32_t D3DTOP_BUMPENVMAPLUMINANCE = 23;
// Treats the colours as signed vectors and writes the dot product to all channels, alpha included.
inline constexpr uint32_t D3DTOP_DOTPRODUCT3 = 24;
inline constexpr uint32_t D3DTOP_MULTIPLYADD = 25;
// Computes arg0 * arg1 + (1 - arg0) * arg2, so the third operand is the mixing weight.
inline constexpr uint32_t D3DTOP_LERP = 26;

// Texture stage arguments.
inline constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
inline constexpr uint32_t D3DTA_DIFFUSE = 0x00;
// Result of the previous stage. Stage 0 has none and reads the diffuse colour.
inline constexpr uint32_t D3DTA_CURRENT = 0x01;
inline constexpr uint32_t D3DTA_TEXTURE = 0x02;
inline constexpr uint32_t D3DTA_TFACTOR = 0x03;
inline constexpr uint32_t D3DTA_SPECULAR = 0x04;
inline constexpr uint32_t D3DTA_TEMP = 0x05;
// Modifier bits added to a source: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12 and means 1 - texture.
// Mask with D3DTA_SELECTMASK before comparing sources, which gives 0x02 again.
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

// Texture filters and address modes.
inline constexpr uint32_t D3DTEXF_NONE = 0;
inline constexpr uint32_t D3DTEXF_POINT = 1;
inline constexpr uint32_t D3DTEXF_LINEAR = 2;
inline constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;
inline constexpr uint32_t D3DTEXF_FLATCUBIC = 4;
inline constexpr uint32_t D3DTEXF_GAUSSIANCUBIC = 5;
inline constexpr uint32_t D3DTADDRESS_WRAP = 1;
inline constexpr uint32_t D3DTADDRESS_MIRROR = 2;
inline constexpr uint32_t D3DTADDRESS_CLAMP = 3;
inline constexpr uint32_t D3DTADDRESS_BORDER = 4;
inline constexpr uint32_t D3DTADDRESS_MIRRORONCE = 5;
inline constexpr uint32_t D3DTTFF_DISABLE = 0;
inline constexpr uint32_t D3DTTFF_COUNT1 = 1;
inline constexpr uint32_t D3DTTFF_COUNT2 = 2;
inline constexpr uint32_t D3DTTFF_COUNT3 = 3;
inline constexpr uint32_t D3DTTFF_COUNT4 = 4;
// Flag added to a count: COUNT3 | PROJECTED is 259, and the coordinates are divided by the last of
// the three. Mask it off before reading the count.
inline constexpr uint32_t D3DTTFF_PROJECTED = 256;

// Blending, comparison, stencil.
inline constexpr uint32_t D3DBLEND_ZERO = 1;
inline constexpr uint32_t D3DBLEND_ONE = 2;
inline constexpr uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr uint32_t D3DBLEND_SRCALPHA = 5;
// With D3DBLEND_SRCALPHA for the source this is ordinary transparency: at alpha 0.25, a quarter of
// the new colour over three quarters of the old.
inline constexpr uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr uint32_t D3DBLEND_DESTALPHA = 7;
inline constexpr uint32_t D3DBLEND_INVDESTALPHA = 8;
inline constexpr uint32_t D3DBLEND_DESTCOLOR = 9;
inline constexpr uint32_t D3DBLEND_INVDESTCOLOR = 10;
inline constexpr uint32_t D3DBLEND_SRCALPHASAT = 11;
inline constexpr uint32_t D3DBLEND_BOTHSRCALPHA = 12;
inline constexpr uint32_t D3DBLEND_BOTHINVSRCALPHA = 13;
inline constexpr uint32_t D3DBLENDOP_ADD = 1;
inline constexpr uint32_t D3DBLENDOP_SUBTRACT = 2;
// Destination minus source; D3DBLENDOP_SUBTRACT is source minus destination. MIN and MAX ignore
// the blend factors.
inline constexpr uint32_t D3DBLENDOP_REVSUBTRACT = 3;
inline constexpr uint32_t D3DBLENDOP_MIN = 4;
inline constexpr uint32_t D3DBLENDOP_MAX = 5;
inline constexpr uint32_t D3DCMP_NEVER = 1;
// The new value is on the left of the comparison: a depth test with LESS passes when the new pixel
// is nearer than the stored one.
inline constexpr uint32_t D3DCMP_LESS = 2;
inline constexpr uint32_t D3DCMP_EQUAL = 3;
inline constexpr uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr uint32_t D3DCMP_GREATER = 5;
inline constexpr uint32_t D3DCMP_NOTEQUAL = 6;
inline constexpr uint32_t D3DCMP_GREATEREQUAL = 7;
inline constexpr uint32_t D3DCMP_ALWAYS = 8;
inline constexpr uint32_t D3DSTENCILOP_KEEP = 1;
inline constexpr uint32_t D3DSTENCILOP_ZERO = 2;
inline constexpr uint32_t D3DSTENCILOP_REPLACE = 3;
// Stops at the largest stencil value, whereas D3DSTENCILOP_INCR wraps: with 8 bits, 255 stays 255
// here and becomes 0 there. The two decrements differ in the same way at 0.
inline constexpr uint32_t D3DSTENCILOP_INCRSAT = 4;
inline constexpr uint32_t D3DSTENCILOP_DECRSAT = 5;
inline constexpr uint32_t D3DSTENCILOP_INVERT = 6;
inline constexpr uint32_t D3DSTENCILOP_INCR = 7;
inline constexpr uint32_t D3DSTENCILOP_DECR = 8;

// Fog, culling, fill, shading, depth buffer, material sources, blending.
inline constexpr uint32_t D3DFOG_NONE = 0;
inline constexpr uint32_t D3DFOG_EXP = 1;
inline constexpr uint32_t D3DFOG_EXP2 = 2;
// The unfogged share is (end - d) / (end - start): start 10, end 110 and distance 60 give 0.5. EXP
// and EXP2 use the density instead.
inline constexpr uint32_t D3DFOG_LINEAR = 3;
inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DCULL_CW = 2;
inline constexpr uint32_t D3DCULL_CCW = 3;
inline constexpr D3DFILLMODE D3DFILL_POINT = 1;
inline constexpr D3DFILLMODE D3DFILL_WIREFRAME = 2;
inline constexpr D3DFILLMODE D3DFILL_SOLID = 3;
inline constexpr D3DSHADEMODE D3DSHADE_FLAT = 1;
inline constexpr D3DSHADEMODE D3DSHADE_GOURAUD = 2;
inline constexpr D3DSHADEMODE D3DSHADE_PHONG = 3;
inline constexpr D3DZBUFFERTYPE D3DZB_FALSE = 0;
inline constexpr D3DZBUFFERTYPE D3DZB_TRUE = 1;
// Depth buffering by w instead of z; the state thus has three values and is not a plain switch.
inline constexpr D3DZBUFFERTYPE D3DZB_USEW = 2;
inline constexpr D3DMATERIALCOLORSOURCE D3DMCS_MATERIAL = 0;
// COLOR1 is the vertex's diffuse colour and COLOR2 its specular one.
inline constexpr D3DMATERIALCOLORSOURCE D3DMCS_COLOR1 = 1;
inline constexpr D3DMATERIALCOLORSOURCE D3DMCS_COLOR2 = 2;
inline constexpr uint32_t D3DVBF_DISABLE = 0;
// The count is of stored weights; the last one is implied as 1 minus their sum, so one weight
// blends two matrices: 0.3 and 0.7.
inline constexpr uint32_t D3DVBF_1WEIGHTS = 1;
inline constexpr uint32_t D3DVBF_2WEIGHTS = 2;
inline constexpr uint32_t D3DVBF_3WEIGHTS = 3;
inline constexpr uint32_t D3DVBF_TWEENING = 255;
// One matrix at full weight, used with indexed blending. Its value is 256 because 0 already means
// that blending is off.
inline constexpr uint32_t D3DVBF_0WEIGHTS = 256;

// Flexible vertex format bits. Components follow in this order: position
// (3 floats, 4 with RHW, plus blend weights), normal, point size, diffuse,
// specular (ARGB each), texture coordinate sets.
inline constexpr uint32_t D3DFVF_RESERVED0 = 0x001;
// The position is a number in three bits, not a set of flags: XYZB1 (0x006) contains the bits of
// both XYZ and XYZRHW. Mask first, then compare for equality.
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
inline constexpr uint32_t D3DFVF_XYZ = 0x002;
// Positions already in screen space, with 1/w as the fourth float; the vertices skip
// transformation and lighting.
inline constexpr uint32_t D3DFVF_XYZRHW = 0x004;
// The number of blend weights is (position field - 4) / 2: 0x006 gives 1 and 0x00E gives 5.
inline constexpr uint32_t D3DFVF_XYZB1 = 0x006;
inline constexpr uint32_t D3DFVF_XYZB2 = 0x008;
inline constexpr uint32_t D3DFVF_XYZB3 = 0x00A;
inline constexpr uint32_t D3DFVF_XYZB4 = 0x00C;
inline constexpr uint32_t D3DFVF_XYZB5 = 0x00E;
inline constexpr uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr uint32_t D3DFVF_PSIZE = 0x020;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
// The number of sets is (fvf & mask) >> 8, so 0x300 gives 3. The field could hold up to 15, but
// formats stop at eight sets.
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t D3DFVF_TEX0 = 0x000;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t D3DFVF_TEX2 = 0x200;
inline constexpr uint32_t D3DFVF_TEX3 = 0x300;
inline constexpr uint32_t D3DFVF_TEX4 = 0x400;
inline constexpr uint32_t D3DFVF_TEX5 = 0x500;
inline constexpr uint32_t D3DFVF_TEX6 = 0x600;
inline constexpr uint32_t D3DFVF_TEX7 = 0x700;
inline constexpr uint32_t D3DFVF_TEX8 = 0x800;
// The last blend weight is four index bytes (indexed vertex blending).
inline constexpr uint32_t D3DFVF_LASTBETA_UBYTE4 = 0x1000;
// Size codes do not follow the number of floats: two floats are code 0, so that a format without
// size bits has ordinary u, v pairs.
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT1 = 3;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT2 = 0;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT3 = 1;
inline constexpr uint32_t D3DFVF_TEXTUREFORMAT4 = 2;
// Each set has two bits from bit 16 up, so sets 0 to 7 fill bits 16 to 31 and set must not exceed
// 7. Set 1 with one float is 3 << 18, or 0xC0000.
constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t set) { return D3DFVF_TEXTUREFORMAT1 << (set * 2 + 16); }
// The set does not matter because the code for two floats is 0; the parameter keeps the calls
// uniform with the other sizes.
constexpr uint32_t D3DFVF_TEXCOORDSIZE2(uint32_t) { return D3DFVF_TEXTUREFORMAT2; }
constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t set) { return D3DFVF_TEXTUREFORMAT3 << (set * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t set) { return D3DFVF_TEXTUREFORMAT4 << (set * 2 + 16); }

// Capability bits the engine tests.
inline constexpr uint32_t D3DCAPS2_CANRENDERWINDOWED = 0x80000;
inline constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000;
inline constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;
inline constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1;
inline constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x10;
inline constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x80;
inline constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x100;
inline constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
inline constexpr uint32_t D3DPRASTERCAPS_ZBIAS = 0x4000;
inline constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x10000;
inline constexpr uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;
inline constexpr uint32_t D3DPRASTERCAPS_WBUFFER = 0x40000;
inline constexpr uint32_t D3DPRASTERCAPS_WFOG = 0x100000;
inline constexpr uint32_t D3DPRASTERCAPS_ZFOG = 0x200000;
inline constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// This bit and D3DPTEXTURECAPS_SQUAREONLY report restrictions, not abilities: when set, texture
// sizes must be powers of two, or width and height equal.
inline constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;
inline constexpr uint32_t D3DPMISCCAPS_CULLNONE = 0x10;
inline constexpr uint32_t D3DPMISCCAPS_CULLCW = 0x20;
inline constexpr uint32_t D3DPMISCCAPS_CULLCCW = 0x40;
inline constexpr uint32_t D3DPMISCCAPS_BLENDOP = 0x800;
inline constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
inline constexpr uint32_t D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200;
inline constexpr uint32_t D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000;
inline constexpr uint32_t D3DPSHADECAPS_FOGGOURAUD = 0x80000;
inline constexpr uint32_t D3DVTXPCAPS_TEXGEN = 0x1;
inline constexpr uint32_t D3DVTXPCAPS_MATERIALSOURCE7 = 0x2;
inline constexpr uint32_t D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
inline constexpr uint32_t D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
inline constexpr uint32_t D3DVTXPCAPS_LOCALVIEWER = 0x20;

// Values of the texture and image helpers.
inline constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;
inline constexpr uint32_t D3DX_FILTER_NONE = 1;
// These numbers differ from the D3DTEXF_ ones (POINT is 2 here and 1 there), so the two sets must
// not be mixed.
inline constexpr uint32_t D3DX_FILTER_POINT = 2;
inline constexpr uint32_t D3DX_FILTER_LINEAR = 3;
inline constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
inline constexpr uint32_t D3DX_FILTER_BOX = 5;
// A flag joined to one of the filter numbers above, which occupy the low bits.
inline constexpr uint32_t D3DX_FILTER_DITHER = 0x80000;

// Option bits of the mesh helper.
inline constexpr uint32_t D3DXMESH_32BIT = 0x001;
inline constexpr uint32_t D3DXMESH_DONOTCLIP = 0x002;
inline constexpr uint32_t D3DXMESH_POINTS = 0x004;
inline constexpr uint32_t D3DXMESH_RTPATCHES = 0x008;
inline constexpr uint32_t D3DXMESH_NPATCHES = 0x4000;
// The vertex buffer options and the index buffer options are the same four, shifted by four bits:
// 0x010 becomes 0x100.
inline constexpr uint32_t D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr uint32_t D3DXMESH_VB_MANAGED = 0x020;
inline constexpr uint32_t D3DXMESH_VB_WRITEONLY = 0x040;
inline constexpr uint32_t D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr uint32_t D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr uint32_t D3DXMESH_IB_MANAGED = 0x200;
inline constexpr uint32_t D3DXMESH_IB_WRITEONLY = 0x400;
inline constexpr uint32_t D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr uint32_t D3DXMESH_SOFTWAREPROCESSING = 0x18000;
// The optimisation options sit in the top byte, clear of the creation options above, so both kinds
// fit into one 32-bit value.
inline constexpr uint32_t D3DXMESHOPT_COMPACT = 0x01000000;
inline constexpr uint32_t D3DXMESHOPT_ATTRSORT = 0x02000000;
inline constexpr uint32_t D3DXMESHOPT_VERTEXCACHE = 0x04000000;
// Orders faces for long strips, while D3DXMESHOPT_VERTEXCACHE orders them for cache hits; the two
// are alternatives and are not combined.
inline constexpr uint32_t D3DXMESHOPT_STRIPREORDER = 0x08000000;
inline constexpr uint32_t D3DXMESHOPT_IGNOREVERTS = 0x10000000;

// ---------------------------------------------------------------- helpers

// Bytes per vertex of a vertex format; 0 for an invalid one (no position,
// more than eight texture sets).
uint32_t GetFVFVertexSize(uint32_t fvf);
// Bits per pixel of a format (0 for compressed and unknown ones).
uint32_t GetFormatBitCount(D3DFORMAT format);
// Alpha bits of a format (DXT1 1, DXT2/3 4, DXT4/5 8).
uint32_t GetFormatAlphaBits(D3DFORMAT format);
// Rows and sizes of these formats count in 4x4 blocks. GetFormatBitCount gives 0 for them, so
// width times bits cannot be used: a 64x64 DXT1 image is 16 * 16 blocks of 8 bytes, 2048 in all.
bool IsCompressedFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Vertices drawn by primCount primitives of a type; 0 for an unknown type.
uint32_t GetPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t primCount);

// Float render states carry the bits of the float.
uint32_t FloatToStateValue(float f);
// Inverse of FloatToStateValue. The bits are reinterpreted, not converted: 0x3F800000 is 1.0,
// while the integer 1 would come out as a tiny fraction.
float StateValueToFloat(uint32_t v);
