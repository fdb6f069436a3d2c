/*
 * Checks the chat buffer from outside, through appends, the used byte count and draining. A helper
 * drains a buffer into a list, so a test can compare whole records and then see that nothing is
 * left. The edge cases sit one byte either side of the limit.
 */
#include "server/chat_buffer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
std::vector<std::pair<int, std::string>> Lines(TChatBuffer& b) {
  std::vector<std::pair<int, std::string>> out;
  b.Drain([&](uint8_t s, const std::string& t) { out.emplace_back(s, t); });
  return out;
}
}  // namespace

TEST(ChatBuffer, LinesComeOutInOrderAndTheBufferEmpties) {
  TChatBuffer b;
  EXPECT_TRUE(b.AppendReceived(3, "hello"));
  EXPECT_TRUE(b.AppendOwn("from the shore"));
  EXPECT_TRUE(b.AppendReceived(0, ""));
  // A record costs 4 bytes beyond its text: 5 + 4, 14 + 4 and 0 + 4.
  EXPECT_EQ(b.Used(), 9u + 18u + 4u);
  const auto lines = Lines(b);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::make_pair(3, std::string("hello")));
  EXPECT_EQ(lines[1], std::make_pair(255, std::string("from the shore")));
  EXPECT_EQ(lines[2], std::make_pair(0, std::string()));
  EXPECT_EQ(b.Used(), 0u);
}

TEST(ChatBuffer, RoomAtTheEdge) {
  // Three 1024-byte lines take 3084 bytes, leaving 1012.
  struct Case {
    bool own;
    size_t length;
    bool kept;
  } cases[] = {
      {false, 1008, true},   // 1012 exactly
      {false, 1009, false},  // one byte too many
      {true, 1003, true},    // the operator needs 5 bytes more
      {true, 1004, false},
  };
  for (const auto& c : cases) {
    TChatBuffer b;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.AppendReceived(1, std::string(1024, 'x')));
    const std::string text(c.length, 'y');
    EXPECT_EQ(c.own ? b.AppendOwn(text) : b.AppendReceived(2, text), c.kept) << c.own << " " << c.length;
  }
}

TEST(ChatBuffer, LongTextsAreCutTo1024Bytes) {
  TChatBuffer b;
  // The cut comes before the room check, so 5000 bytes need a record of just 1028 and the append
  // succeeds.
  EXPECT_TRUE(b.AppendReceived(1, std::string(5000, 'z')));
  const auto lines = Lines(b);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second.size(), 1024u);
}
