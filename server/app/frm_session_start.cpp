/*
 * Lays out the summary page and draws its table from rows cached in FRows. UpdateSummary turns the
 * session, the connection page's settings and the display units into those rows. ShowSummary then
 * draws from the cache, so a change of button visibility or captions needs no session at hand.
 * UpdateTexts redraws the existing rows without rebuilding them; texts inside the rows change with
 * the next UpdateSummary.
 */
#include "server/app/frm_session_start.h"

#include <algorithm>

#include "foundation/registry_settings.h"
#include "foundation/vcl/report_list_view.h"
#include "platform/vcl/std_controls.h"
#include "server/app/frm_connection.h"
#include "server/server_texts.h"

KV_IMPLEMENT_CLASS(TFrameSessionStart, TPanel)

namespace {
// The table's height with and without the button below it, pixels.
constexpr int kTableHeight = 350, kTableHeightAlone = 385;
constexpr TColor kSectionColor = 0xF0F0F0;
}  // namespace

TFrameSessionStart::TFrameSessionStart(TComponent* AOwner, TNotifyEvent OnStart) : TPanel(AOwner) {
  SetBounds(0, 0, 450, 450);
  LabelHeader = new TLabel(this);
  LabelHeader->SetParent(this);
  LabelHeader->SetBounds(8, 8, 300, 20);
  ListViewSummary = new TReportListView(this);
  ListViewSummary->SetName("ListViewSummary");
  ListViewSummary->SetParent(this);
  ListViewSummary->SetBounds(8, 36, 434, kTableHeight);
  ListViewSummary->SetRowsSelectable(false);
  ListViewSummary->SetScrollBars(false);
  ButtonStartSession = new TButton(this);
  ButtonStartSession->SetName("ButtonStartSession");
  ButtonStartSession->SetParent(this);
  ButtonStartSession->SetBounds(150, 400, 150, 32);
  ButtonStartSession->OnClick = OnStart;
  // Comes last because it touches all three controls. FRows is still empty here, so the table
  // starts without rows.
  UpdateTexts();
}

void TFrameSessionStart::UpdateSummary(const TMultiplayerSession& Session, const TFrameConnection& Connection) {
  TSummaryConnection c;
  c.Host = Connection.GetLocalAddress();
  c.Port = Connection.GetPort();
  c.ConnectionType = Connection.GetConnectionType();
  c.PlayerCount = Connection.GetPlayerCount();
  c.RegisterSession = Connection.GetRegisterSession();
  c.SessionServer = Connection.GetSessionServer();
  c.UseGateway = Connection.GetUseGateway();
  c.GatewayAddress = Connection.GetGatewayAddress();
  c.GatewayPort = Connection.GetGatewayPort();
  TSummaryUnits units;
  // ReadUnitPreferences fills six units at once; these four are read and dropped, as the summary
  // takes distance and velocity.
  uint32_t depth = 0, temperature = 0, mass = 0, volume = 0;
  ReadUnitPreferences(units.Distance, depth, units.Velocity, temperature, mass, volume);
  FRows = SessionSummaryRows(Session, c, units);
  ShowSummary();
}

void TFrameSessionStart::SetStartButtonVisible(bool Value) {
  // Must precede ShowSummary, which picks the table height from the button's visibility.
  ButtonStartSession->SetVisible(Value);
  ShowSummary();
}

void TFrameSessionStart::ShowSummary() {
  // The table starts at 36, so it ends at 386 above the button's top at 400, or at 421 when the
  // button is hidden.
  const int height = ButtonStartSession->Visible() ? kTableHeight : kTableHeightAlone;
  ListViewSummary->SetBounds(ListViewSummary->Left(), ListViewSummary->Top(), ListViewSummary->Width(), height);
  ListViewSummary->Clear();
  // The rows share what the header and the frame leave of the table's
  // height, so that the last of them shows without a scroll bar.
  const int area = ListViewSummary->RowAreaHeight();
  // Zero rows must not reach the division. An area of 330 with 10 rows gives 329 / 10 = 32 pixels
  // each, 320 in total; the subtracted pixel keeps the rows from filling the area exactly. With
  // more rows than pixels the height stays at 1.
  ListViewSummary->SetRowHeight(FRows.empty() ? 0 : std::max(1, (area - 1) / static_cast<int>(FRows.size())));
  for (size_t i = 0; i < FRows.size(); ++i) {
    ListViewSummary->AddRow({FRows[i].Caption, FRows[i].Value});
    ListViewSummary->SetRowColor(static_cast<int>(i), FRows[i].Section ? kSectionColor : clWhite);
  }
}

void TFrameSessionStart::UpdateTexts() {
  LabelHeader->SetCaption(LangText(StrServer::ServerAndSessionSummary));
  ButtonStartSession->SetCaption(LangText(StrServer::StartSession));
  ListViewSummary->SetColumns({LangText(StrServer::SessionSummary), ""}, {180, 500});
  ShowSummary();
}
