/*
 * Checks the key code translation and the buffered devices by feeding a local sink and reading the
 * records back. Each device test builds its own TKeyboardMouseSink, which starts with the focus,
 * so numbering and key state do not carry over between tests. Most tests acquire a device first,
 * because records reach acquired devices only.
 */
#include "platform/input/keyboard_mouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads with room for a full buffer, so one call empties it. On every result other than irOk the
// device sets n to 0, which makes the returned vector empty.
std::vector<TInputRecord> Drain(TBufferedInputDevice& d, TInputResult* result = nullptr) {
  TInputRecord r[16];
  uint32_t n = 16;
  const TInputResult res = d.GetDeviceData(r, n);
  if (result) *result = res;
  return std::vector<TInputRecord>(r, r + n);
}

}  // namespace

// The table from Linux key codes (as X11 reports them, plus 8) to the
// scan-code numbers, checked against the PC keyboard's set-1 scan codes.
TEST(ScanCodes, NativeKeysToScanCodes) {
  // The native column is the Linux code plus 8, so Esc is 9 rather than 1. The last three rows
  // cover no key, a code below the offset and one missing from the table.
  const struct { uint32_t native; uint8_t scan; const char* key; } cases[] = {
      {9, 0x01, "Esc"},        {10, 0x02, "1"},           {19, 0x0B, "0"},          {22, 0x0E, "Backspace"},
      {24, 0x10, "Q"},         {36, 0x1C, "Enter"},       {37, 0x1D, "left Ctrl"},  {38, 0x1E, "A"},
      {50, 0x2A, "left Shift"},{62, 0x36, "right Shift"}, {63, 0x37, "keypad *"},   {64, 0x38, "left Alt"},
      {65, 0x39, "Space"},     {67, 0x3B, "F1"},          {76, 0x44, "F10"},        {77, 0x45, "NumLock"},
      {78, 0x46, "ScrollLock"},{79, 0x47, "keypad 7"},    {91, 0x53, "keypad ."},   {94, 0x56, "OEM 102"},
      {95, 0x57, "F11"},       {96, 0x58, "F12"},         {104, 0x9C, "keypad Enter"},
      {105, 0x9D, "right Ctrl"},{106, 0xB5, "keypad /"},  {107, 0xB7, "Print"},     {108, 0xB8, "right Alt"},
      {110, 0xC7, "Home"},     {111, 0xC8, "Up"},         {112, 0xC9, "PgUp"},      {113, 0xCB, "Left"},
      {114, 0xCD, "Right"},    {115, 0xCF, "End"},        {116, 0xD0, "Down"},      {117, 0xD1, "PgDn"},
      {118, 0xD2, "Insert"},   {119, 0xD3, "Delete"},     {127, 0xC5, "Pause"},     {133, 0xDB, "left Win"},
      {134, 0xDC, "right Win"},{135, 0xDD, "Menu"},       {121, 0xA0, "Mute"},      {191, 0x64, "F13"},
      {0, 0, "nothing"},       {7, 0, "below the range"}, {500, 0, "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanCodeOfNativeKey(c.native), c.scan) << c.key;
}

// Both devices draw on one counter: A down is 1, the right button 2, the move's X and Y 3 and 4,
// the wheel 5. The repeated A uses no number, so its release is 6.
TEST(KeyboardMouse, RecordsShareOneSequenceFromOne) {
  TKeyboardMouseSink sink;
  auto kb = sink.OpenKeyboard();
  auto mouse = sink.OpenMouse();
  ASSERT_EQ(kb->Acquire(), TInputResult::irOk);
  ASSERT_EQ(mouse->Acquire(), TInputResult::irOk);
  EXPECT_EQ(kb->Acquire(), TInputResult::irFalse);
  sink.KeyEvent(38, true, 100);     // A
  sink.MouseButton(1, true, 101);   // right
  sink.MouseMove(3, -2, 102);
  sink.MouseWheel(-120, 103);
  sink.KeyEvent(38, true, 104);     // repeat: nothing
  sink.KeyEvent(38, false, 105);
  const auto k = Drain(*kb);
  const auto m = Drain(*mouse);
  ASSERT_EQ(k.size(), 2u);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(k[0].Offset, 0x1Eu);
  EXPECT_EQ(k[0].Data, 0x80u);
  EXPECT_EQ(k[0].Sequence, 1u);
  EXPECT_EQ(m[0].Offset, 13u);  // button 1
  EXPECT_EQ(m[0].Sequence, 2u);
  EXPECT_EQ(m[1].Offset, 0u);
  EXPECT_EQ(int32_t(m[1].Data), 3);
  EXPECT_EQ(m[2].Offset, 4u);
  EXPECT_EQ(int32_t(m[2].Data), -2);
  EXPECT_EQ(m[3].Offset, 8u);
  EXPECT_EQ(int32_t(m[3].Data), -120);
  EXPECT_EQ(m[3].Sequence, 5u);
  EXPECT_EQ(k[1].Data, 0u);
  EXPECT_EQ(k[1].Sequence, 6u);
  EXPECT_EQ(k[1].TimeStamp, 105u);
}

TEST(KeyboardMouse, FullBufferReportsOverflowAndTheStateKeepsEveryKey) {
  TKeyboardMouseSink sink;
  auto kb = sink.OpenKeyboard();
  kb->Acquire();
  // Codes 0x10 to 0x20 are 17 presses, one more than the buffer holds; the last, 0x20, is the one
  // dropped.
  for (uint8_t code = 0x10; code < 0x10 + 17; ++code) sink.KeyCodeEvent(code, true, 1);
  TInputResult r;
  // The 16 records that did fit are discarded along with the report.
  EXPECT_TRUE(Drain(*kb, &r).empty());
  EXPECT_EQ(r, TInputResult::irBufferOverflow);
  uint8_t keys[256];
  ASSERT_EQ(kb->GetDeviceState(keys, sizeof keys), TInputResult::irOk);
  EXPECT_EQ(keys[0x10 + 16], 0x80);  // the key past the buffer
  EXPECT_EQ(keys[0x0F], 0);
  // After the report reading goes on normally.
  sink.KeyCodeEvent(0x10, false, 2);
  EXPECT_EQ(Drain(*kb, &r).size(), 1u);
  EXPECT_EQ(r, TInputResult::irOk);
  // Sixteen records fit.
  for (uint8_t code = 0x30; code < 0x40; ++code) sink.KeyCodeEvent(code, true, 3);
  EXPECT_EQ(Drain(*kb, &r).size(), 16u);
  EXPECT_EQ(r, TInputResult::irOk);
}

// Both devices hold something down when the focus goes, so the key state and the button state are
// each shown to be cleared.
TEST(KeyboardMouse, FocusOutClearsTheStateAndTakesAcquisitionAway) {
  TKeyboardMouseSink sink;
  auto kb = sink.OpenKeyboard();
  auto mouse = sink.OpenMouse();
  kb->Acquire();
  mouse->Acquire();
  sink.KeyCodeEvent(0x1D, true, 1);
  sink.MouseButton(0, true, 1);
  sink.FocusOut();
  TInputResult r;
  Drain(*kb, &r);
  EXPECT_EQ(r, TInputResult::irInputLost);
  // Acquiring again has to wait for FocusIn; until then the refusal differs from the irInputLost
  // that reads give.
  EXPECT_EQ(kb->Acquire(), TInputResult::irOtherHasPriority);
  sink.KeyCodeEvent(0x1E, true, 2);  // not for us while another window has the focus
  sink.FocusIn();
  EXPECT_EQ(kb->Acquire(), TInputResult::irOk);
  EXPECT_EQ(mouse->Acquire(), TInputResult::irOk);
  uint8_t keys[256];
  kb->GetDeviceState(keys, sizeof keys);
  EXPECT_EQ(keys[0x1D], 0);
  EXPECT_EQ(keys[0x1E], 0);
  uint8_t ms[20];
  mouse->GetDeviceState(ms, sizeof ms);
  // Byte 12 is the left button, the first after the three 32-bit counts.
  EXPECT_EQ(ms[12], 0);
  EXPECT_TRUE(Drain(*kb).empty());
}

TEST(KeyboardMouse, UnacquiredDevicesGetNothing) {
  TKeyboardMouseSink sink;
  auto kb = sink.OpenKeyboard();
  sink.KeyCodeEvent(0x02, true, 1);
  TInputResult r;
  Drain(*kb, &r);
  EXPECT_EQ(r, TInputResult::irNotAcquired);
  kb->Acquire();
  // The key pressed before Acquire is not delivered late.
  EXPECT_TRUE(Drain(*kb).empty());
  sink.MouseButton(9, true, 1);  // no such button: ignored
  // Code 0 means no key, so it leaves neither a record nor a state change.
  sink.KeyCodeEvent(0, true, 1);
  EXPECT_TRUE(Drain(*kb).empty());
}

// Positions (100, 50) and then (103, 45) must give X +3 and Y -5 as separate records, while an
// unchanged position gives none.
TEST(KeyboardMouse, PointerPositionsBecomeMotion) {
  TKeyboardMouseSink sink;
  auto mouse = sink.OpenMouse();
  mouse->Acquire();
  sink.MouseMoveTo(100, 50, 1);  // the origin only
  sink.MouseMoveTo(103, 45, 2);
  sink.MouseMoveTo(103, 45, 3);  // no change: nothing
  auto m = Drain(*mouse);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].Offset, 0u);
  EXPECT_EQ(int32_t(m[0].Data), 3);
  EXPECT_EQ(m[1].Offset, 4u);
  EXPECT_EQ(int32_t(m[1].Data), -5);
  // After the focus returns the first position is a new origin.
  sink.FocusOut();
  sink.FocusIn();
  // FocusOut took the acquisition away; without this call the buffer would be empty for the wrong
  // reason.
  mouse->Acquire();
  // Measured from the old origin (103, 45) this would have been a jump of 397 and 455.
  sink.MouseMoveTo(500, 500, 4);
  EXPECT_TRUE(Drain(*mouse).empty());
}
