// Chat lines waiting for the window: records of sender id, u16 text length
// L, L text bytes and one spare byte (L + 4 bytes) in 4096 bytes. A line
// that does not fit is not kept (it is still relayed); the operator's own
// lines need 5 bytes more room, so a burst of received lines cannot be
// starved of its last record by them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TChatBuffer {
 public:
  static constexpr size_t Capacity = 4096;
  static constexpr size_t MaxText = 1024;  // bytes that travel per line
  static constexpr uint8_t ServerSender = 255;

  // A received line (text cut to MaxText). False: not kept.
  bool AppendReceived(uint8_t sender, std::string_view text);
  // The operator's line (sender 255).
  bool AppendOwn(std::string_view text);
  // Hands every record to onLine in order and empties the buffer.
  void Drain(const std::function<void(uint8_t sender, const std::string& text)>& onLine);
  size_t Used() const noexcept { return FUsed; }

 private:
  bool Append(uint8_t sender, std::string_view text, size_t extraRoom);
  std::array<uint8_t, Capacity> FData{};
  size_t FUsed = 0;
};
