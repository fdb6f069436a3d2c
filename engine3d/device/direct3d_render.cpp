// The device owner's frame: the 3D and 2D passes, the fade overlay, the
// draw calls with their error texts, the 2D batches through the shared
// stream, the viewport helper and the meshes in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/device/d2d_text_cache.h"
#include "engine3d/device/direct3d.h"
#include "foundation/matrices.h"
#include "platform/core/numbers.h"

// Turns a primitive count into the number of vertices the draw reads. A count of 0 still gives 1
// for a line strip and 2 for a triangle strip or fan, so callers test for an empty draw
// separately. An unknown type throws, and DrawPrimitiveCtrl calls this for that check alone.
uint32_t GetVertexCount(D3DPRIMITIVETYPE type, uint32_t n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    default: throw EDirect3DError("GetVertexCount: Unknown primitive type.");
  }
}

// ---------------------------------------------------------------- frame

bool TDirect3D::BeginScene3D() {
  // 1. Nothing to draw into.
  if (!DeviceExists() || !FViewer || !FViewer->Showing() || !FViewerForm ||
      FViewerForm->WindowState() == TD3DWindowState::wsMinimized)
    return false;
  // 2. The lost-device test. A device that answers usable while this owner
  // is still invalidated (an earlier reset failed) is reset again.
  const HRESULT hr = FDeviceInterface->TestCooperativeLevel();
  // A lost device cannot be reset yet, so the frame is skipped and the test is repeated at the
  // next one.
  if (hr == D3DERR_DEVICELOST) return false;
  if (hr == D3DERR_DEVICENOTRESET || (Succeeded(hr) && !Restored())) {
    if (!Reset()) return false;
  } else {
    CheckDirect3D(hr, "TDirect3D.BeginScene3D(TestCooperativeLevel)");
  }
  // 3. Clear and begin.
  uint32_t flags = 0;
  // Wireframe forces the colour clear even without the option, since lines alone would leave the
  // previous picture showing between them.
  if (FOptions.Contains(doClearRenderTarget) || FFillMode == D3DFILL_WIREFRAME) flags |= D3DCLEAR_TARGET;
  if (FPresentParams.EnableAutoDepthStencil) flags |= D3DCLEAR_ZBUFFER;
  if (HasStencil()) flags |= D3DCLEAR_STENCIL;
  if (flags) FDeviceInterface->Clear(0, nullptr, flags, FClearColor, 1.0f, 0);
  if (Failed(FDeviceInterface->BeginScene())) return false;
  // Stage 2 is the 3D pass, 1 the 2D pass and 0 outside a scene. It is set only once BeginScene
  // has succeeded, because EndSceneAfterFailure ends the scene on any value other than 0.
  FFrameStage = 2;
  TD3DMatrix view;
  MatrixToSingle(view, FCamera->ViewMatrix());
  D3DMATRIX gfxView;
  // A raw byte copy: both matrix types must hold the same single-precision elements in the same
  // order.
  std::memcpy(&gfxView, &view, sizeof gfxView);
  FDeviceInterface->SetTransform(D3DTS_VIEW, gfxView);
  return true;
}

// Switches an open scene from the 3D to the 2D pass. It needs a successful BeginScene3D before it,
// and EndFrame after it to draw what was recorded and bring the 3D state back.
void TDirect3D::Begin2D() {
  // The 3D pass is drawn while the overlay is built: on a renderer that
  // draws on threads of its own this takes the overlay's building off the
  // frame's time. A lost device shows up in the next frame's test.
  if (DeviceExists()) FDeviceInterface->Flush();
  // Strips of the texts seen in the last frames are written before the
  // pass draws from the atlas.
  if (FFontManager) FFontManager->TextCache().BeginFrame(*FTextureManager);
  // The capture comes before the overlay block is applied; the other way round, EndFrame would
  // restore the overlay's own state instead of that of the 3D pass.
  CaptureStateBlock(InternalBlock(TD3DInternalBlock::SavedStateBlock));
  ApplyInternalBlock(TD3DInternalBlock::Overlay2DBlock);
  FFrameStage = 1;
  F2DBatch.Clear();
  F2DBatch.ResetCounts();
  // Without a device nothing is recorded; the draws then take the immediate path, which returns
  // without drawing.
  FBatching = FBatch2D && DeviceExists();
  FLastAppliedBlock = InternalBlock(TD3DInternalBlock::Overlay2DBlock);
  // Nothing is known yet about texture 0 or the viewport in this pass, so the first
  // SetViewportRect that is not empty goes to the device instead of being taken for a repeat.
  FTexture0Known = FViewportKnown = FTextHeld = false;
}

void TDirect3D::EndFrame() {
  // Must run while FBatching is still set, as Settle2D does nothing otherwise and the recorded
  // draws would be missing from the frame. It also has to precede the restored state block,
  // because those draws rely on the overlay state.
  Settle2D();
  FBatching = false;
  ApplyInternalBlock(TD3DInternalBlock::SavedStateBlock);
  FDeviceInterface->EndScene();
  // A lost device shows up in the next frame's test.
  FDeviceInterface->Present();
  FFrameStage = 0;
}

// Abandons the frame: recorded 2D vertices are dropped rather than drawn, and nothing is
// presented. With the stage back at 0 a second call does not end the scene again.
void TDirect3D::EndSceneAfterFailure() {
  FBatching = FTextHeld = false;
  F2DBatch.Clear();
  if (FFrameStage != 0 && DeviceExists()) FDeviceInterface->EndScene();
  FFrameStage = 0;
}

void TDirect3D::Render() {
  if (!BeginScene3D()) return;
  // An exception that escapes a render callback ends the scene, so that the
  // next frame can begin again.
  try {
    if (FOnRender3D) FOnRender3D(this);
    Begin2D();
    if (FOnRender2D) FOnRender2D(this);
    // The fade comes after the 2D callback so that it covers both passes.
    RenderFade();
    EndFrame();
  } catch (...) {
    EndSceneAfterFailure();
    throw;
  }
}

// Mode 1 covers the frame completely, mode 2 fades the cover away over time, and any other mode
// draws nothing.
void TDirect3D::RenderFade() {
  if (FFadeMode == 1) {
    DrawFadeOverlay(1.0f);
  } else if (FFadeMode == 2) {
    const int64_t now = Ticks();
    // The clock starts at the first frame drawn in this mode, not at the call of FadeIn, so time
    // spent between the two does not shorten the fade.
    if (!FFadeStarted) {
      FFadeStart = now;
      FFadeStarted = true;
    }
    // Negative while the delay is running. With a delay of 2 s, 1.9 s after the start gives -0.1.
    const double elapsed = double(now - FFadeStart) * FSecondsPerTick - FFadeDelay;
    // A fade of no duration ends at once when its delay has passed.
    const double t = FFadeDuration > 0 ? elapsed / FFadeDuration : (elapsed >= 0 ? 1.0 : 0.0);
    // The upper limit keeps the cover opaque during the delay, when t is negative and 1 - t
    // exceeds 1. There is no lower limit, because zero or less is the sign below that the fade has
    // ended.
    const float alpha = float(std::min(1.0, 1.0 - t));
    if (alpha > 0)
      DrawFadeOverlay(alpha);
    else
      SetFadeMode(0);
  }
}

// Draws a frame that holds nothing but the opaque cover: the 3D and 2D callbacks are not called,
// and the fade mode and its clock stay as they are. The user data is kept even when no frame can
// begin.
void TDirect3D::RenderOverlayOnly(uint32_t userData) {
  FFadeUserData = userData;
  if (!BeginScene3D()) return;
  try {
    Begin2D();
    DrawFadeOverlay(1.0f);
    EndFrame();
  } catch (...) {
    EndSceneAfterFailure();
    throw;
  }
}

void TDirect3D::FadeIn(uint32_t userData, float delaySeconds) {
  FFadeUserData = userData;
  FFadeDelay = delaySeconds;
  // SetFadeMode ignores a mode that is already set. Passing through 0 makes a fade that is still
  // running start afresh with a new clock.
  SetFadeMode(0);
  SetFadeMode(2);
}

void TDirect3D::SetFadeMode(uint8_t mode) {
  if (mode == FFadeMode) return;
  FFadeMode = mode;
  FFadeStart = 0;
  FFadeStarted = false;
}

// Naming the current image again costs nothing. An empty name releases the image, and the overlay
// then falls back to the plain fade colour.
void TDirect3D::SetFadeImage(const std::string& fileName) {
  if (fileName == FFadeImageFile) return;
  FFadeImageFile = fileName;
  FFadeImage.reset();
  if (!fileName.empty()) FFadeImage = FTextureManager->CreateTexture(fileName, D3DX_DEFAULT, false, nullptr);
}

// Covers the back buffer with one quad at the given opacity, then calls the fade callback, so
// whatever that draws lies on top of the cover.
void TDirect3D::DrawFadeOverlay(float alpha) {
  // 1. round(255 a), ties to even.
  const Extended scaled = std::clamp<Extended>(Extended(255) * alpha, 0, 255);
  // For example 0.5 gives 127.5, which rounds to the even 128; 0.25 gives 63.75, hence 64.
  const auto a = static_cast<uint8_t>(Round(scaled));
  // 2.
  D3DCOLOR color;
  if (FFadeImage) {
    // White leaves the image's own colours unchanged when they are multiplied by the vertex
    // colour, so only the alpha byte varies.
    color = (D3DCOLOR(a) << 24) | 0xFFFFFFu;
    ApplyInternalBlock(TD3DInternalBlock::TextureColorBlock);
    SetTexture(0, FFadeImage.get());
  } else {
    // The top byte of FFadeColor is masked out, as the opacity comes from the fade alone.
    color = (D3DCOLOR(a) << 24) | (FFadeColor & 0xFFFFFFu);
    ApplyInternalBlock(TD3DInternalBlock::UntexturedBlock);
  }
  // 3.
  static constexpr float kWhole[4] = {0, 0, 1, 1};
  Vertex2D quad[4];
  // Four corners in strip order make the two triangles drawn below, with the texture stretched
  // over the whole area.
  BuildTexturedQuadVertices(quad, 0, 0, float(BackBufferWidth()), float(BackBufferHeight()), color, kWhole);
  DrawPrimitiveCtrl(D3DPT_TRIANGLESTRIP, 2, quad);
  // 4.
  if (FOnRenderFadeIn) FOnRenderFadeIn(this, a, FFadeUserData);
}

// ---------------------------------------------------------------- draw calls

void TDirect3D::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
  if (!DeviceExists()) return;
  // Recorded 2D draws go out first; otherwise this direct draw would overtake them and end up
  // beneath instead of above.
  Settle2D();
  CheckDirect3D(FDeviceInterface->DrawPrimitive(type, startVertex, primitiveCount), "TDirect3D.DrawPrimitive");
}

void TDirect3D::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t startIndex, uint32_t primitiveCount) {
  if (!DeviceExists()) return;
  Settle2D();
  CheckDirect3D(FDeviceInterface->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount),
                "TDirect3D.DrawIndexedPrimitive");
}

// Writes one run of vertices to the shared stream and draws it from the position the stream
// returns. It does not split, so callers keep the run within the stream's size. The step text
// becomes the start of the error message.
void TDirect3D::DrawChunk(D3DPRIMITIVETYPE type, uint32_t vertexCount, uint32_t primitives, const Vertex2D* vertices,
                          const char* step) {
  const uint32_t base = FStream2D->Write(int32_t(vertexCount), vertices);
  CheckDirect3D(FDeviceInterface->DrawPrimitive(type, base, primitives), step);
}

// Draws a strip in pieces that repeat the last overlap vertices of the piece before: 1 for lines,
// 2 for triangles. A piece of len vertices yields len - overlap primitives. The chunk must be
// larger than the overlap, or the loop would not advance.
void TDirect3D::DrawStripChunks(D3DPRIMITIVETYPE type, uint32_t chunk, uint32_t overlap, uint32_t vertexCount,
                                const Vertex2D* vertices, const char* step) {
  for (uint32_t first = 0; first + overlap < vertexCount;) {
    // For 10000 line strip vertices and chunks of 4096 the pieces start at 0, 4095 and 8190 and
    // draw 4095, 4095 and 1809 lines. At 9999 only the shared vertex is left and the loop ends.
    const uint32_t len = std::min(chunk, vertexCount - first);
    DrawChunk(type, len, len - overlap, vertices + first, step);
    first += len - overlap;
  }
}

// Records the draw while batching and otherwise draws at once. Recorded draws reach the device
// later, through DrawPending2D.
void TDirect3D::DrawPrimitiveCtrl(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const Vertex2D* vertices) {
  if (!FBatching || !FStream2D) {
    DrawPrimitiveCtrlNow(type, primitiveCount, vertices);
    return;
  }
  // Called only for its exception, so that an unknown type is reported here and not at a later
  // flush.
  GetVertexCount(type, primitiveCount);
  if (primitiveCount == 0) return;
  // An ordinary draw must not use the held text state. Draws made by the text routine itself are
  // the exception, as they need it.
  if (FTextHeld && !FInTextRoutine) EndHeldText();
  // A batch holds one list type. Strips and fans are compared by the list they are recorded as, so
  // a triangle strip can join pending triangles.
  if (F2DBatch.Pending() && F2DBatch.PendingType() != ListPrimitiveOf(type)) DrawPending2D();
  F2DBatch.Append(type, primitiveCount, vertices);
}

void TDirect3D::DrawPrimitiveCtrlNow(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const Vertex2D* vertices) {
  // Counted before the device test, so an unknown type throws even without a device.
  const uint32_t n = GetVertexCount(type, primitiveCount);
  if (!DeviceExists() || !FStream2D || primitiveCount == 0) return;
  const uint32_t c = uint32_t(FStream2D->Count());
  // 1. One write.
  if (n + 2 <= c) {
    // With a stream of 4096 vertices, 1364 triangles need 4092 and go out here; 1365 need 4095 and
    // take the splitting path.
    DrawChunk(type, n, primitiveCount, vertices, "TDirect3D.DrawPrimitiveCtrl");
    return;
  }
  // 2. Larger batches are split.
  switch (type) {
    case D3DPT_POINTLIST:
    case D3DPT_LINELIST:
    case D3DPT_TRIANGLELIST: {
      const uint32_t per = type == D3DPT_POINTLIST ? 1 : type == D3DPT_LINELIST ? 2 : 3;
      // Rounded down to whole primitives, so that none is cut apart: 4096 becomes 4095 for
      // triangles. The last piece is whole too, because n is a multiple of the same number.
      const uint32_t chunk = c / per * per;
      for (uint32_t first = 0; first < n; first += chunk) {
        const uint32_t len = std::min(chunk, n - first);
        DrawChunk(type, len, len / per, vertices + first, "TDirect3D.DrawPrimitiveCtrl [Lists]");
      }
      break;
    }
    case D3DPT_LINESTRIP:
      // Consecutive chunks share their joining vertex.
      DrawStripChunks(type, c, 1, n, vertices, "TDirect3D.DrawPrimitiveCtrl [LineStrip]");
      break;
    case D3DPT_TRIANGLESTRIP:
      // Even chunks that overlap by two vertices keep the winding.
      DrawStripChunks(type, c & ~1u, 2, n, vertices, "TDirect3D.DrawPrimitiveCtrl [TriangleStrip]");
      break;
    case D3DPT_TRIANGLEFAN: {
      // Each chunk repeats the centre and starts at the last rim vertex of
      // the one before.
      std::vector<Vertex2D> chunk;
      chunk.reserve(c);
      for (uint32_t first = 1; first + 1 < n;) {
        // One place is kept for the centre. With 5000 vertices and a stream of 4096, the first
        // piece takes 4095 rim vertices and draws 4094 triangles; the next starts at vertex 4095,
        // takes 905 and draws 904.
        const uint32_t rim = std::min(c - 1, n - first);
        chunk.assign(1, vertices[0]);
        chunk.insert(chunk.end(), vertices + first, vertices + first + rim);
        DrawChunk(type, rim + 1, rim - 1, chunk.data(), "TDirect3D.DrawPrimitiveCtrl [TriangleFan]");
        first += rim - 1;
      }
      break;
    }
    default: break;
  }
}

void TDirect3D::DrawIndexedPrimitiveCtrl(D3DPRIMITIVETYPE type, uint32_t primitiveCount, uint32_t vertexCount,
                                         const Vertex2D* vertices) {
  if (!DeviceExists() || !FStream2D || vertexCount == 0 || primitiveCount == 0) return;
  // Two triangles for four vertices is the pattern of the shared quad indices, for example 8
  // vertices with 4 triangles. Other combinations are drawn directly below.
  if (FBatching && type == D3DPT_TRIANGLELIST && primitiveCount == vertexCount / 2) {
    // The shared index buffer's quads, unrolled into the arena.
    if (FTextHeld && !FInTextRoutine) EndHeldText();
    if (F2DBatch.Pending() && F2DBatch.PendingType() != D3DPT_TRIANGLELIST) DrawPending2D();
    F2DBatch.AppendQuads(vertexCount, vertices);
    return;
  }
  Settle2D();
  const uint32_t base = FStream2D->Write(int32_t(std::min<uint32_t>(vertexCount, INT32_MAX)), vertices);
  // The quad indices count from 0, so the write position is given as base vertex to shift them to
  // where these vertices landed.
  SetIndices(FQuadIndexBuffer.get(), base);
  CheckDirect3D(FDeviceInterface->DrawIndexedPrimitive(type, 0, vertexCount, 0, primitiveCount),
                "TDirect3D.DrawPrimitiveCtrl");
}

void TDirect3D::DrawMeshSubsetWith(const D3DMATERIAL8& material, TD3DBaseTexture* texture, bool transparent,
                                   uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                   uint32_t primitiveCount) {
  if (!DeviceExists()) return;
  Settle2D();
  // The stage states and the texture are set on the device directly below, so the notes on the
  // last applied block and on texture 0 no longer hold and are dropped.
  FLastAppliedBlock = 0;
  FTexture0Known = false;
  IGfxDevice& d = *FDeviceInterface;
  d.SetMaterial(material);
  if (!texture) {
    // Disabling the first stage leaves the lit material colour without any texture.
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else {
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTexture(0, texture->DeviceInterface());
    // A texture without alpha contributes none: SELECTARG2 takes the second argument alone instead
    // of multiplying the two. Opaque subsets leave the alpha operation as the current block set
    // it.
    if (transparent)
      d.SetTextureStageState(0, D3DTSS_ALPHAOP, texture->HasAlpha() ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
  }
  CheckDirect3D(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, vertexCount, startIndex, primitiveCount),
                "TDirect3D.DrawIndexedPrimitive");
}

void TDirect3D::DrawMeshSubset(const D3DMATERIAL8& material, TD3DBaseTexture* texture, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  DrawMeshSubsetWith(material, texture, false, minIndex, vertexCount, startIndex, primitiveCount);
}

void TDirect3D::DrawMeshSubsetTransparent(const D3DMATERIAL8& material, TD3DBaseTexture* texture, uint32_t minIndex,
                                          uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  DrawMeshSubsetWith(material, texture, true, minIndex, vertexCount, startIndex, primitiveCount);
}

void TDirect3D::DrawWithStateBlock(TD3DBaseTexture* texture, const std::function<void(uint8_t, int32_t)>& routine,
                                   uint32_t flags, int32_t count) {
  if (count <= 0) return;
  if (FBatching) {
    // The text state stays applied after the text, so that a following
    // text with the same image and filters joins its draw; the saved state
    // comes back before anything else reaches the device (EndHeldText).
    const bool linear = (flags & 2) != 0;
    IGfxTexture* image = texture ? texture->DeviceInterface() : nullptr;
    // Both the image and the filter must match for the text to join the held one. No texture
    // compares as a null image, so two such texts can join as well.
    if (!(FTextHeld && FHeldTexture == image && FHeldLinear == linear)) {
      // Earlier draws need the state from before this text. Settling also ends another held text,
      // so the capture below records the overlay state and not the previous text's.
      Settle2D();
      CaptureStateBlock(InternalBlock(TD3DInternalBlock::SavedTextOpsBlock));
      ApplyInternalBlock(TD3DInternalBlock::TextOpsBlock);
      SetTexture(0, texture);
      if (linear) SetTextureFilters(1, 1, 0);
      FLastAppliedBlock = 0;
      FTextHeld = true;
      FHeldTexture = image;
      FHeldLinear = linear;
    }
    // Marks draws as belonging to the text for as long as the routine runs. The destructor clears
    // the mark even if the routine throws.
    struct TRoutineScope {
      bool& Flag;
      explicit TRoutineScope(bool& f) : Flag(f) { Flag = true; }
      ~TRoutineScope() { Flag = false; }
    } scope(FInTextRoutine);
    if (routine) routine(uint8_t(flags & 0xFF), count);
    return;
  }
  // Without batching, the routine's draws reach the device at once, so the state is put back
  // directly after it.
  CaptureStateBlock(InternalBlock(TD3DInternalBlock::SavedTextOpsBlock));
  ApplyInternalBlock(TD3DInternalBlock::TextOpsBlock);
  SetTexture(0, texture);
  const bool linear = (flags & 2) != 0;
  if (linear) SetTextureFilters(1, 1, 0);
  if (routine) routine(uint8_t(flags & 0xFF), count);
  if (linear) RestoreTextureFilters();
  ApplyInternalBlock(TD3DInternalBlock::SavedTextOpsBlock);
}

// ---------------------------------------------------------------- overlay batching

void TDirect3D::DrawPending2D() {
  if (!F2DBatch.Pending()) {
    F2DBatch.Clear();
    return;
  }
  const D3DPRIMITIVETYPE type = F2DBatch.PendingType();
  // The pending type is a list type, so dividing by its vertices per primitive is exact.
  const uint32_t per = type == D3DPT_POINTLIST ? 1 : type == D3DPT_LINELIST ? 2 : 3;
  F2DBatch.CountFlush();
  try {
    DrawPrimitiveCtrlNow(type, F2DBatch.VertexCount() / per, F2DBatch.Vertices());
  } catch (...) {
    // A failed batch is dropped before the exception goes on, so a later flush does not draw the
    // same vertices again.
    F2DBatch.Clear();
    throw;
  }
  F2DBatch.Clear();
}

void TDirect3D::EndHeldText() {
  // Cleared first, so that a draw that throws below does not leave the text marked as held. The
  // pending text is drawn before the filters and the block are put back, since it depends on them.
  FTextHeld = false;
  DrawPending2D();
  if (FHeldLinear) RestoreTextureFilters();
  ApplyInternalBlock(TD3DInternalBlock::SavedTextOpsBlock);
}

// Afterwards the device has received the recorded draws and no text state is held. Code that draws
// directly or changes state during the 2D pass calls this first.
void TDirect3D::Settle2D() {
  if (!FBatching) return;
  if (FTextHeld)
    EndHeldText();
  else
    DrawPending2D();
}

void TDirect3D::Flush2D() { Settle2D(); }

void TDirect3D::SetTextCache(bool value) {
  if (FFontManager) FFontManager->TextCache().SetEnabled(value);
}
bool TDirect3D::TextCache() const { return FFontManager && FFontManager->TextCache().Enabled(); }

// ---------------------------------------------------------------- viewport

bool TDirect3D::SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height, TGfxRect* result) {
  // 64-bit values keep the sums below from overflowing for coordinates near the 32-bit limits.
  int64_t x0 = x, y0 = y, w = width, h = height;
  if (x0 < 0) {
    // The part beyond the left edge is cut from the width: x -10 with width 100 becomes 0 with 90.
    w += x0;
    x0 = 0;
  }
  if (y0 < 0) {
    h += y0;
    y0 = 0;
  }
  // A rectangle that lies wholly outside would give a negative width, such as -200 + 100 = -100,
  // which becomes 0.
  w = std::max<int64_t>(0, std::min<int64_t>(w, int64_t(BackBufferWidth()) - x0));
  h = std::max<int64_t>(0, std::min<int64_t>(h, int64_t(BackBufferHeight()) - y0));
  const TGfxRect clipped{int32_t(x0), int32_t(y0), int32_t(x0 + w), int32_t(y0 + h)};
  // Filled in even when the result is empty and false is returned; the device's viewport then
  // stays as it was.
  if (result) *result = clipped;
  if (w == 0 || h == 0) return false;
  if (FBatching) {
    // The same scissor again changes nothing and lets the draws join.
    if (FViewportKnown && std::memcmp(&FViewport2D, &clipped, sizeof clipped) == 0) return true;
    // Draws recorded so far belong to the old viewport and must go out before it changes.
    Settle2D();
    FViewportKnown = true;
    FViewport2D = clipped;
    if (!LastBlockKeepsTextureAndViewport()) FLastAppliedBlock = 0;
  }
  if (DeviceExists()) {
    const D3DVIEWPORT8 vp{uint32_t(x0), uint32_t(y0), uint32_t(w), uint32_t(h), 0.0f, 1.0f};
    FDeviceInterface->SetViewport(vp);
  }
  return true;
}

// ---------------------------------------------------------------- meshes

namespace {

// Dynamic buffers are placed in system memory and the others in the managed pool, chosen
// separately for vertices and indices. Without hardware transform the mesh is marked for software
// processing.
uint32_t MeshOptions(bool hardware, bool dynamicVB, bool dynamicIB, bool writeOnlyVB, bool writeOnlyIB) {
  uint32_t options = 0;
  if (!hardware) options |= D3DXMESH_SOFTWAREPROCESSING;
  options |= dynamicVB ? (D3DXMESH_VB_DYNAMIC | D3DXMESH_VB_SYSTEMMEM) : D3DXMESH_VB_MANAGED;
  options |= dynamicIB ? (D3DXMESH_IB_DYNAMIC | D3DXMESH_IB_SYSTEMMEM) : D3DXMESH_IB_MANAGED;
  if (writeOnlyVB) options |= D3DXMESH_VB_WRITEONLY;
  if (writeOnlyIB) options |= D3DXMESH_IB_WRITEONLY;
  return options;
}

}  // namespace

// Builds the mesh in a local pointer and hands it over at the end, so a failed creation leaves the
// caller's mesh untouched. Each data pointer may be null, which skips that copy.
void TDirect3D::CreateMesh(uint32_t fvf, uint32_t vertexCount, uint32_t faceCount, const void* vertices,
                           const uint16_t* indices, const uint32_t* attributes, bool dynamicVB, bool dynamicIB,
                           bool writeOnlyVB, bool writeOnlyIB, std::unique_ptr<TGfxMesh>& mesh) {
  const bool hardware = (FDeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  const uint32_t options = MeshOptions(hardware, dynamicVB, dynamicIB, writeOnlyVB, writeOnlyIB);
  std::unique_ptr<TGfxMesh> m;
  CheckDirect3D(CreateMeshFVF(faceCount, vertexCount, options, fvf, m), "TDirect3D.CreateMesh(D3DXCreateMeshFVF)");
  // The source must be laid out as the vertex format says, because its size is taken from the new
  // mesh's stride.
  if (vertices) std::memcpy(m->LockVertexBuffer(), vertices, size_t(vertexCount) * m->GetNumBytesPerVertex());
  if (indices) std::memcpy(m->LockIndexBuffer(), indices, size_t(faceCount) * 3 * sizeof(uint16_t));
  if (attributes) std::memcpy(m->LockAttributeBuffer(), attributes, size_t(faceCount) * sizeof(uint32_t));
  mesh = std::move(m);
}

void TDirect3D::CreateMeshOptimized(uint32_t fvf, uint32_t vertexCount, uint32_t faceCount, const void* vertices,
                                    const uint16_t* indices, const uint32_t* attributes, bool dynamicVB,
                                    bool dynamicIB, bool writeOnlyVB, bool writeOnlyIB, bool strips,
                                    std::unique_ptr<TGfxMesh>& mesh) {
  // 1. A working mesh that can be read back.
  std::unique_ptr<TGfxMesh> working;
  // Dynamic and not write-only, whatever the caller asked for: the optimiser has to read these
  // buffers.
  CreateMesh(fvf, vertexCount, faceCount, vertices, indices, attributes, true, true, false, false, working);
  // 2.
  uint32_t flags = strips ? D3DXMESHOPT_STRIPREORDER : D3DXMESHOPT_VERTEXCACHE;
  // Sorting faces by attribute only makes sense when attributes were given.
  if (attributes) flags |= D3DXMESHOPT_ATTRSORT;
  // 3. No adjacency: the optimiser does not read it, and building it
  // costs more than the optimisation (Optimize checks the indices itself).
  // 4.
  std::unique_ptr<TGfxMesh> optimized;
  CheckDirect3D(working->Optimize(working->GetOptions() | flags, nullptr, nullptr, nullptr, nullptr, optimized),
                "TDirect3D.CreateMeshOptimized(Optimized)");
  // 5. Into the caller's buffer options.
  const bool hardware = (FDeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  // The optimised mesh still has the working mesh's options; cloning moves it into the buffers the
  // caller asked for.
  std::unique_ptr<TGfxMesh> clone;
  CheckDirect3D(optimized->CloneMeshFVF(MeshOptions(hardware, dynamicVB, dynamicIB, writeOnlyVB, writeOnlyIB), fvf,
                                        clone),
                "TDirect3D.CreateMesh(CloneMeshFVF)");
  mesh = std::move(clone);
}
