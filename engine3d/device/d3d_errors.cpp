/*
 * Words and throws device failures in one place, so that their messages match.
 */
#include "engine3d/device/d3d_errors.h"

std::string Direct3DErrorText(const std::string& step, HRESULT hr) {
  return step + ": " + DXGetErrorDescription(hr);
}

void RaiseDirect3DError(const std::string& step, HRESULT hr) {
  throw EDirect3DError(Direct3DErrorText(step, hr));
}
