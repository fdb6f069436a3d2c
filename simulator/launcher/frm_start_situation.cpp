/*
 * Lets the user pick one situation file in a modal window and hands its path back. The constructor
 * builds the controls, turns the catalogue of installed situations into FRows and fills the list
 * from them in the same order. From then on a list index is also an index into FRows, which is how
 * a selection becomes a file name. Execute first tells of the files the catalogue left out, then
 * runs the window and copies the choice out after OK.
 */
#include "simulator/launcher/frm_start_situation.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "foundation/lang.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "foundation/vcl/image_button.h"
#include "foundation/vcl/label_ex.h"
#include "foundation/vcl/message_box.h"
#include "platform/core/text.h"
#include "platform/vcl/paint_canvas.h"
#include "platform/vcl/std_controls.h"
#include "simulator/installed_situations.h"
#include "simulator/launcher/background_drag.h"
#include "simulator/launcher/launcher_dialog_parts.h"
#include "simulator/launcher/launcher_pictures.h"
#include "simulator/launcher/launcher_services.h"
#include "foundation/vcl/report_list_view.h"

KV_IMPLEMENT_CLASS(TFormStartSituation, TExtForm)

namespace {

constexpr int WindowWidth = 450, WindowHeight = 400;
// The frame around the list (ShapePanelSituation) and the list inside it.
constexpr TRect ListFrame{14, 44, 436, 344};

}  // namespace

// BuildControls comes first because FillRows writes to the list view it creates. The catalogue is
// a local that goes with this constructor, so the rows and the rejected lines are kept in members.
TFormStartSituation::TFormStartSituation(TComponent* AOwner, uint8_t Mode) : TExtForm(AOwner) {
  BuildControls(Mode);
  const std::unique_ptr<TInstalledSituations> situations = TInstalledSituations::CreateForProgram();
  // Left out of the list; Execute tells the user why.
  FRejected = situations->Rejected();
  for (const std::string& line : FRejected) std::fprintf(stderr, "Situation left out: %s\n", line.c_str());
  FRows = BuildStartSituationRows(*situations, Mode);
  FillRows();
}

// The rejected files of a given catalogue are not taken over: Rejected() stays empty here.
TFormStartSituation::TFormStartSituation(TComponent* AOwner, uint8_t Mode, const TInstalledSituations& Situations)
    : TExtForm(AOwner) {
  BuildControls(Mode);
  FRows = BuildStartSituationRows(Situations, Mode);
  FillRows();
}

void TFormStartSituation::BuildControls(uint8_t Mode) {
  SetName("FormStartSituation");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), WindowWidth, WindowHeight);
  SetEraseBackground(false);
  LoadLauncherPicture(Background, "start_situation.png");
  // Must precede LabelCaption, which copies Caption() into its own text further down.
  SetCaption(LangText(Mode == smDemonstration ? StrClient::SelectDemo : StrClient::ChooseStartSituation));

  LabelCaption = new TLabelEx(this);
  LabelCaption->SetName("LabelCaption");
  LabelCaption->SetParent(this);
  LabelCaption->SetTransparent(true);
  LabelCaption->SetStyle(tsShadow);
  LabelCaption->SetShadowColor(clBlack);
  TFont captionFont = LabelCaption->Font();
  captionFont.SetColor(clWhite);
  captionFont.SetSize(11);
  captionFont.SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  LabelCaption->SetFont(captionFont);
  LabelCaption->SetBounds(14, 12, 420, 22);
  LabelCaption->SetCaption(" " + Caption());

  PanelCaption = new TLabelEx(this);
  PanelCaption->SetName("PanelCaption");
  PanelCaption->SetParent(this);
  PanelCaption->SetTransparent(true);
  PanelCaption->SetVisible(false);

  ListViewSituations = new TReportListView(this);
  ListViewSituations->SetName("ListViewSituations");
  ListViewSituations->SetParent(this);
  // Two pixels inside ListFrame on each side (left 16, top 46, 418 x 296), so the list does not
  // cover the frame drawn by PaintWindow.
  ListViewSituations->SetBounds(ListFrame.Left + 2, ListFrame.Top + 2, ListFrame.Right - ListFrame.Left - 4,
                                ListFrame.Bottom - ListFrame.Top - 4);
  // The widths add up to 680 in a list 418 wide: the path column starts at 380 and runs past the
  // right edge.
  ListViewSituations->SetColumns({LangText(StrClient::Situation), LangText(StrClient::BoatDate), ""},
                                 {250, 130, 300});
  ListViewSituations->OnDblClick = MakeDelegate<&TFormStartSituation::ListDblClick>(this);

  ButtonOk = MakeLauncherButton(this, "ButtonOk", 240, 356, mrOk);
  ButtonOk->SetCaption(LangText(KvStrings::ButtonOK));
  ButtonCancel = MakeLauncherButton(this, "ButtonCancel", 340, 356, mrCancel);
  ButtonCancel->SetCaption(LangText(KvStrings::ButtonCancel));
  SetActiveControl(ListViewSituations);

  new TBackgroundDrag(this, [this](TPoint p) { return NCHitTest(p); });
  CancelOnEscape(this);
}

// Rows must go in unsorted and without gaps, or SelectedFileName would answer with another row's
// file. The first row is preselected so that OK works at once; an empty list gets -1.
void TFormStartSituation::FillRows() {
  ListViewSituations->Clear();
  for (const TStartSituationRow& row : FRows)
    ListViewSituations->AddRow({row.Caption, LocaleDateTimeText(row.Date), row.FileName});
  ListViewSituations->SetItemIndex(FRows.empty() ? -1 : 0);
}

// The range check covers both -1 (nothing selected) and an index beyond FRows.
std::string TFormStartSituation::SelectedFileName() const {
  const int index = ListViewSituations->ItemIndex();
  return index >= 0 && index < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(index)].FileName
                                                                 : std::string();
}

// Acts as OK, but a double click while no row is selected leaves the window open.
void TFormStartSituation::ListDblClick(TObject*) {
  if (ListViewSituations->ItemIndex() >= 0) SetModalResult(mrOk);
}

int TFormStartSituation::NCHitTest(TPoint ScreenPoint) {
  const TPoint p = ScreenToClient(ScreenPoint);
  TControl* c = ControlAtFormPoint(this, p);
  if (DynamicCast<TImageButton>(c) || DynamicCast<TLabelEx>(c) || DynamicCast<TLabel>(c)) return HTCLIENT;
  // The list takes its own mouse events; only the background drags.
  if (c) return HTCLIENT;
  return HTCAPTION;
}

void TFormStartSituation::PaintWindow(TPaintCanvas& Canvas) {
  // The form does not erase its background, so one of the two branches has to cover the whole
  // window; the plain fill stands in when there is no picture.
  if (HasBackground) {
    TExtForm::PaintWindow(Canvas);
  } else {
    Canvas.Brush.Color = 0x603010;
    Canvas.FillRect({0, 0, Width(), Height()});
  }
  Canvas.Pen.Color = clWhite;
  Canvas.FrameRect(ListFrame);
}

// FileName is left as it was when the user cancels. The warning about rejected files comes before
// the window is shown.
bool TFormStartSituation::Execute(uint8_t Mode, std::string& FileName) {
  TFormStartSituation form(nullptr, Mode);
  if (!form.Rejected().empty()) {
    std::string text = "These situations could not be read and are left out of the list:";
    for (const std::string& line : form.Rejected()) text += "\n" + line;
    MsgBox(text, mtWarning, TMsgDlgButtons{mbOK});
  }
  const bool ok = form.ShowModal() == mrOk;
  if (ok) FileName = form.SelectedFileName();
  return ok;
}

// A TDateTime counts days from midnight of 30 December 1899, the fraction being the time of day:
// 1.5 gives 129,600,000 ms after that base. NaN and infinity give "", as they cannot be rounded to
// an integer. The result is in code page 1252, not UTF-8.
std::string LocaleDateTimeText(TDateTime Date) {
  if (!std::isfinite(Date)) return {};
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
  const QDateTime when = base.addMSecs(static_cast<qint64>(std::llround(Date * 86400000.0)));
  return Utf8ToCp1252(QLocale::system().toString(when, QLocale::ShortFormat).toStdString());
}
