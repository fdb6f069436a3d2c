// The chat page as a log: it shows the newest hundred lines and holds no
// more than those, however many the session has said.
#include "server/app/frm_session_chat.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/testing/heap_bytes.h"
#include "platform/vcl/memo.h"
#include "server/testing/raw_session_client.h"
#include "server/udp_session_host.h"

namespace {

TEST(ChatPage, HoldsTheLinesItShowsAfterTwentyThousandLines) {
  TSharedManualClock clock;
  TSessionHostConfig config;
  config.BindAddress = 0x7F000001;
  TUDPSessionHost server(config, clock);
  TFrameSessionChat page(nullptr);
  page.SetServer(&server);
  const std::string text(250, 'x');
  auto say = [&](int lines) {
    for (int i = 0; i < lines; ++i) page.AddMessage(server, kServerUserId, std::to_string(i) + text);
  };
  // The first lines fill the page and warm the document's storage.
  say(2000);
  const size_t warm = HeapBytes();
  say(18000);
  const size_t after = HeapBytes();
  EXPECT_EQ(page.MemoChat->LineCount(), TFrameSessionChat::kMaxLines);
  EXPECT_EQ(page.MemoChat->Line(TFrameSessionChat::kMaxLines - 1), "Server: 17999" + text);
  EXPECT_EQ(page.MemoChat->Line(0), "Server: 17900" + text);
  // 18 000 lines of 250 characters are 9 MB as the document's text, and
  // an undo history keeps each twice (added, then removed): what stays of
  // them must be far less than that.
  EXPECT_LT(after, warm + 2u * 1024 * 1024) << warm << " -> " << after;
}

}  // namespace
