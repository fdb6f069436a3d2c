// TJetStream: the water thrown from a jet drive's nozzle or bucket outlet.
//
// The owning jet part writes its speed (m/s along the frame's −x, may be
// negative) and radius (m) every frame and its particle count from the
// effects setting. This form keeps those values and draws nothing yet.
#pragma once

#include <cstdint>

#include "engine3d/scenegraph/d3d_frames.h"

class TJetStream : public TD3DFrame {
  KV_CLASS(TJetStream, TD3DFrame)
 public:
  explicit TJetStream(TComponent* AOwner);

  int32_t Capacity() const noexcept { return FCapacity; }
  // Particle records, at least 1.
  void SetCapacity(int32_t Count);

  // m/s along −x.
  float Speed = 0;
  // m.
  float Radius = 0.05f;

 private:
  int32_t FCapacity = 500;
};
