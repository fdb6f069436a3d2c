/*
 * Answers questions about Direct3D codes from their values alone, with no device and no changing
 * state: the text of a result, the byte size of a vertex, the bits of a pixel format, the vertices
 * a draw consumes and the bit pattern of a float state. The two error-text functions share one
 * constant table through FindResult; the others compute their answer or switch on the code. Input
 * that a function doesn't know yields a fallback such as "Unknown", 0 or false instead of an
 * error, so callers must treat 0 as "no answer" where a size is needed.
 */
#include "platform/graphics/d3d_types.h"

#include <cstring>

#include "platform/core/format.h"

namespace {

struct TResultText {
  HRESULT Code;
  const char* Name;
  const char* Description;
};

// Searched from the top by exact code, so success codes such as S_FALSE are found like failures,
// and a new result needs only a row here.
constexpr TResultText ResultTexts[] = {
    {D3D_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "The call succeeded but did nothing."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY",
     "Direct3D does not have enough display memory to perform the operation."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a specified texture-blending operation for color values."},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG",
     "The device does not support a specified texture-blending argument for color values."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support a specified texture-blending operation for the alpha channel."},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG",
     "The device does not support a specified texture-blending argument for the alpha channel."},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS",
     "The application is requesting more texture-filtering operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the specified texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE",
     "The currently set render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the specified texture filter."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data available than the specified buffer size can hold."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST",
     "The device is lost and cannot be restored at the current time, so rendering is not possible."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device is lost but can be reset and restored."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL",
     "The method call is invalid. For example, a method's parameter may have an invalid value."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL", "The driver rejected the call."},
    {D3DXERR_CANNOTMODIFYINDEXBUFFER, "D3DXERR_CANNOTMODIFYINDEXBUFFER", "The index buffer cannot be modified."},
    {D3DXERR_INVALIDMESH, "D3DXERR_INVALIDMESH", "The mesh is invalid."},
    {D3DXERR_CANNOTATTRSORT, "D3DXERR_CANNOTATTRSORT", "Attribute sort is not supported as an optimization technique."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid."},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Direct3D could not allocate sufficient memory to complete the call."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function."},
};

const TResultText* FindResult(HRESULT hr) {
  for (const TResultText& t : ResultTexts)
    if (t.Code == hr) return &t;
  return nullptr;
}

}  // namespace

std::string DXGetErrorString(HRESULT hr) {
  const TResultText* t = FindResult(hr);
  // The fallback drops the number; DXGetErrorDescription is the one that keeps it.
  return t ? t->Name : "Unknown";
}

std::string DXGetErrorDescription(HRESULT hr) {
  const TResultText* t = FindResult(hr);
  // HRESULT is signed, and the cast makes a failure print as its usual eight hex digits, for
  // example 0x80004003 for a code that has no row.
  return t ? std::string(t->Description) : Format("Unknown error 0x%08X", static_cast<unsigned>(hr));
}

// Adds up the bytes of each part that the flags declare. Position, normal and one default texture
// set give 12 + 12 + 8 = 32.
uint32_t GetFVFVertexSize(uint32_t fvf) {
  uint32_t size = 0;
  // The position bits form one code, not separate flags, so they are masked and compared as a
  // whole. A vertex without a recognised position has size 0, whatever else it declares.
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    // The B forms add one 4-byte blending value per step to the 12 bytes of x, y, z: XYZB2 is 12 +
    // 2 * 4 = 20.
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: return 0;
  }
  // A normal is three floats, the point size one float, and each colour a packed 32-bit value.
  if (fvf & D3DFVF_NORMAL) size += 12;
  if (fvf & D3DFVF_PSIZE) size += 4;
  if (fvf & D3DFVF_DIFFUSE) size += 4;
  if (fvf & D3DFVF_SPECULAR) size += 4;
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold up to 15, but the 2-bit formats start at bit 16 and only eight fit in
  // 32 bits. A ninth set would shift by 32, which is undefined.
  if (sets > 8) return 0;
  for (uint32_t i = 0; i < sets; ++i) {
    // Set i has its format in bits 16 + 2i and 17 + 2i. The codes don't follow the number of
    // floats: two floats is code 0, so a set with no explicit format counts 8 bytes. The four
    // cases cover every 2-bit value.
    switch ((fvf >> (16 + 2 * i)) & 3) {
      case D3DFVF_TEXTUREFORMAT1: size += 4; break;
      case D3DFVF_TEXTUREFORMAT2: size += 8; break;
      case D3DFVF_TEXTUREFORMAT3: size += 12; break;
      case D3DFVF_TEXTUREFORMAT4: size += 16; break;
    }
  }
  return size;
}

// Counts the storage of one element, including unused X bits and stencil bits, so X8R8G8B8 is 32
// like A8R8G8B8. The DXT formats give 0, since they store blocks of 4 x 4 pixels; test
// IsCompressedFormat before computing a row size from this.
uint32_t GetFormatBitCount(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_INDEX32: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_INDEX16: return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 8;
    default: return 0;
  }
}

// Only real alpha counts: X1R5G5B5 gives 0 where A1R5G5B5 gives 1. For the DXT formats it is the
// precision of the encoded alpha: 1 bit in DXT1, 4 explicit bits in DXT2 and DXT3, 8-bit endpoints
// in DXT4 and DXT5.
uint32_t GetFormatAlphaBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return 8;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_DXT1: return 1;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return 4;
    default: return 0;
  }
}

bool IsCompressedFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Formats that combine depth with stencil, such as D24S8, count as depth formats too.
bool IsDepthFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16: return true;
    default: return false;
  }
}

// Here n counts primitives, not vertices. Lists share nothing, while strips and fans reuse earlier
// vertices: 4 triangles take 12 vertices as a list but 6 as a strip or fan.
uint32_t GetPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    // Without the zero test an empty strip would claim the one vertex that starts it; the triangle
    // case below would claim two.
    case D3DPT_LINESTRIP: return n == 0 ? 0 : n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n == 0 ? 0 : n + 2;
    default: return 0;
  }
}

// Direct3D passes float-valued states through a 32-bit integer parameter, so the bits are copied,
// not the value converted: 1.0f becomes 0x3F800000, where a cast would give 1. memcpy does this
// without breaking the aliasing rules.
uint32_t FloatToStateValue(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The inverse of FloatToStateValue, for reading such a state back.
float StateValueToFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
