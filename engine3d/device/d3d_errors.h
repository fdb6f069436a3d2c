// The device layer's error convention.
//
// Every failing device or helper call raises EDirect3DError whose message
// is the failed step, written as class, method and call
// ("TDirect3D.Reset(Reset)"), a colon, a blank and the standard
// description of the result code.
#pragma once

#include <string>

#include "platform/core/exceptions.h"
#include "platform/graphics/d3d_types.h"

KV_EXCEPTION(EDirect3DError, Exception)

// The message of a failed step: step + ": " + the code's description.
std::string Direct3DErrorText(const std::string& step, HRESULT hr);
[[noreturn]] void RaiseDirect3DError(const std::string& step, HRESULT hr);

// Raises with the step text when hr is a failure.
inline void CheckDirect3D(HRESULT hr, const char* step) {
  if (Failed(hr)) RaiseDirect3DError(step, hr);
}
