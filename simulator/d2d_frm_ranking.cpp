/*
 * Fills a two-column list with one row per participant and turns each finishing time into text.
 * The constructor does nearly all the work: it builds the controls, then copies names and times
 * into the cells. OK only closes the window with result 1, and caFree then lets the window delete
 * itself.
 */
#include "simulator/d2d_frm_ranking.h"

#include <cmath>

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_list_view.h"
#include "simulator/match_race.h"

KV_IMPLEMENT_CLASS(TD2DFormRanking, TD2DWindow)

std::string ParticipantTimeText(float FinishTime) {
  // An exact comparison works here because kNotFinished is a stored mark, not a computed time. The
  // second test catches infinities and NaN, which compares unequal to everything.
  if (FinishTime == kNotFinished || !std::isfinite(FinishTime)) return LangText(StrClient::MatchDNF);
  return RaceTimeToStr(double(FinishTime));
}

TD2DFormRanking::TD2DFormRanking(TDirect3D* Direct3D, TDirectInput* DirectInput, TDirectSound* DirectSound,
                                 const std::vector<std::unique_ptr<TParticipant>>& Participants,
                                 const TD2DGUIStyle& Style)
    : TD2DWindow(Direct3D, DirectInput, DirectSound) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  ApplyStyle(450, 360, false, Style.Window);
  const TD2DRect m = Margins();
  CreateD2DImageButton(OkButton, this, Width() - m.Right - 76, Height() - m.Bottom, 76, 24,
                       [this](TD2DControl* s, uint8_t k) { OkClick(s, k); }, Style.Window.CloseButton);
  CreateD2DListView(ListView, this, 25, 35, 400, 275, Style.ListView);
  ListView->SetColumnCount(2);
  ListView->SetColumnWidth(0, 250);
  ListView->SetColumnWidth(1, 133);
  Caption = LangText(StrClient::MatchResults);
  OkButton->Caption = LangText(KvStrings::ButtonOK);
  ListView->SetColumnTitle(0, LangText(StrClient::MatchParticipant));
  ListView->SetColumnTitle(1, LangText(StrClient::MatchTime));
  ListView->SetRowCount(int32_t(Participants.size()));
  for (size_t i = 0; i < Participants.size(); ++i) {
    const TParticipant* p = Participants[i].get();
    // A null participant keeps its row with two empty cells, so row numbers stay equal to the
    // indexes in Participants.
    ListView->SetCell(0, int32_t(i), p ? p->Name : std::string());
    ListView->SetCell(1, int32_t(i), p ? ParticipantTimeText(p->FinishTime) : std::string());
  }
}

void TD2DFormRanking::OkClick(TD2DControl*, uint8_t) { Close(1); }
