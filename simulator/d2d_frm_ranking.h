// The match results window: one row per participant of a match race, in
// the order given, with the participant's name and finishing time (race
// time, s). A participant who did not finish (the unfinished time, or a
// time that is not a number) shows the did-not-finish text. The window
// only shows; OK or Escape closes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "overlaygui/d2d_form.h"

class TD2DImageButton;
class TD2DListView;
class TParticipant;
struct TD2DGUIStyle;

// The time column's text of a finishing time, s.
std::string ParticipantTimeText(float FinishTime);

class TD2DFormRanking : public TD2DWindow {
  KV_CLASS(TD2DFormRanking, TD2DWindow)
 public:
  // A modal 450 x 360 window that frees itself after closing; it keeps
  // no reference to Participants.
  TD2DFormRanking(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                  const std::vector<std::unique_ptr<TParticipant>>& Participants, const TD2DGUIStyle& Style);

  void OkClick(TD2DControl* Sender, uint8_t Shift);

  TD2DImageButton* OkButton = nullptr;
  TD2DListView* ListView = nullptr;
};
