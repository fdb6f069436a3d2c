// TD2DFormChat: the chat window of a multiplayer session. Chat lines and
// session notices stand in it for Lifetime seconds of real time, the
// oldest at the top, and leave on their own; Ctrl+T opens an edit line
// whose Enter hands the typed text to OnSend. The window has no border:
// its whole surface drags it, and it hides itself when it has no lines and
// the user is not typing.
//
// An entry's text is broken into lines once, when it arrives, to the
// window's width less the prefix (the sender's name and ": ") and the
// entry's indent: each line ends after the last blank that fits, so every
// line but the last keeps its blank; a first word wider than the room
// forms a line of its own. Texts and names are drawn as they are, never
// interpreted. Pixels; seconds. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "overlaygui/d2d_form.h"

class TD2DDesktop;
class TD2DEditBox;

// One shown entry.
struct TChatWindowEntry {
  // Seconds of display time still left.
  float TimeLeft = 0;
  // Drawn once before the first line.
  std::string Prefix;
  std::vector<std::string> Lines;
  // ARGB of prefix and lines.
  uint32_t Colour = 0;
  // Pixels by which the entry stands to the right.
  int32_t Indent = 0;
};

class TD2DFormChat : public TD2DForm {
  KV_CLASS(TD2DFormChat, TD2DForm)
 public:
  explicit TD2DFormChat(TD2DDesktop* Desktop);
  ~TD2DFormChat() override;

  void AddMessage(const std::string& Prefix, const std::string& Text, uint32_t Colour, int32_t Indent);
  void SetTyping(bool Value);
  bool Typing() const noexcept { return FTyping; }
  // Height := line height × all entries' lines + 35.
  void UpdateHeight();
  // Keeps a proposed position inside the parent.
  virtual void KeepInParent(int32_t& Left, int32_t& Top);

  // The lines Text breaks into for an entry with a prefix P pixels wide
  // and Indent, in the window's width and font.
  std::vector<std::string> CutLines(const std::string& Text, int32_t P, int32_t Indent) const;

  // Newest first.
  const std::vector<std::unique_ptr<TChatWindowEntry>>& Messages() const noexcept { return FMessages; }
  TD2DEditBox* EditBox() const noexcept { return FEditBox; }
  // Display time of each new entry, s.
  float Lifetime = 20.0f;
  std::function<void(TD2DFormChat* Sender, const std::string& Text)> OnSend;

  void Paint(int32_t X, int32_t Y) override;
  void Resized() override;
  void ConstrainBounds(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height) override;
  void MouseDown(uint8_t Button, uint8_t Shift, int32_t X, int32_t Y) override;
  void SetActive(bool Value) override;
  void Simulate(const TSimInfo& SimInfo) override;

 private:
  void EditKeyDown(TD2DControl* Sender, uint16_t& Key, uint8_t Shift);
  int32_t LineHeight() const;
  int32_t TextWidth(const std::string& Text) const;

  TD2DEditBox* FEditBox = nullptr;
  bool FTyping = false;
  std::vector<std::unique_ptr<TChatWindowEntry>> FMessages;
  // The background quad, rebuilt at every paint; the draw list copies it.
  TD2DVertex FQuad[4]{};
};
