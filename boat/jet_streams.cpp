#include "boat/jet_streams.h"

#include <algorithm>

KV_IMPLEMENT_CLASS(TJetStream, TD3DFrame)

TJetStream::TJetStream(TComponent* AOwner) : TD3DFrame(AOwner) { SetRenderFlags(rfTransparent); }

void TJetStream::SetCapacity(int32_t Count) { FCapacity = std::max(1, Count); }
