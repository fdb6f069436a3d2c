/*
 * Packs chat lines back to back into a fixed byte array and replays them in one pass. Both append
 * calls share one writer, which moves FUsed forward; draining sets it back to 0.
 */
#include "server/chat_buffer.h"

#include <cstring>

bool TChatBuffer::Append(uint8_t sender, std::string_view text, size_t extraRoom) {
  if (text.size() > MaxText) text = text.substr(0, MaxText);
  const size_t record = text.size() + 4;
  // A refused line leaves the buffer untouched.
  if (FUsed + record + extraRoom > Capacity) return false;
  uint8_t* p = FData.data() + FUsed;
  p[0] = sender;
  p[1] = static_cast<uint8_t>(text.size());
  p[2] = static_cast<uint8_t>(text.size() >> 8);
  if (!text.empty()) std::memcpy(p + 3, text.data(), text.size());
  p[3 + text.size()] = 0;
  FUsed += record;
  return true;
}

bool TChatBuffer::AppendReceived(uint8_t sender, std::string_view text) { return Append(sender, text, 0); }

bool TChatBuffer::AppendOwn(std::string_view text) { return Append(ServerSender, text, 5); }

// FUsed is read afresh on each turn, so a line that onLine appends is delivered in the same pass.
void TChatBuffer::Drain(const std::function<void(uint8_t, const std::string&)>& onLine) {
  size_t pos = 0;
  while (pos + 4 <= FUsed) {
    const uint8_t* p = FData.data() + pos;
    const size_t len = p[1] | (size_t(p[2]) << 8);
    onLine(p[0], std::string(reinterpret_cast<const char*>(p + 3), len));
    pos += len + 4;
  }
  FUsed = 0;
}
