// The start-situation window: before a single-user run or a demonstration
// the launcher asks here which situation file to start from. The rows come
// from the catalogue of installed situations (start_situation_rows.h); each
// shows its caption, the file's date and time in the user's locale and the
// file's path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vcl/ext_form.h"
#include "simulator/launcher/start_situation_rows.h"

class TImageButton;
class TLabelEx;
class TReportListView;
class TInstalledSituations;

class TFormStartSituation : public TExtForm {
  KV_CLASS(TFormStartSituation, TExtForm)
 public:
  // Mode 0 chooses a situation, 1 a demonstration; the catalogue is built
  // from the program's folders.
  TFormStartSituation(TComponent* AOwner, uint8_t Mode);
  // The same from a given catalogue.
  TFormStartSituation(TComponent* AOwner, uint8_t Mode, const TInstalledSituations& Situations);

  // Shows the window modally: true when the user pressed OK, and FileName
  // is the selected row's file ("" when no row is selected).
  static bool Execute(uint8_t Mode, std::string& FileName);

  // The selected row's file; "" when none.
  std::string SelectedFileName() const;
  // HTCLIENT over a picture button or a label, HTCAPTION elsewhere.
  int NCHitTest(TPoint ScreenPoint);

  TLabelEx* LabelCaption;
  TLabelEx* PanelCaption;
  TReportListView* ListViewSituations;
  TImageButton* ButtonOk;
  TImageButton* ButtonCancel;
  const std::vector<TStartSituationRow>& Rows() const noexcept { return FRows; }
  // The situation files the catalogue left out, each with why.
  const std::vector<std::string>& Rejected() const noexcept { return FRejected; }

  void PaintWindow(TPaintCanvas& Canvas) override;

 private:
  void BuildControls(uint8_t Mode);
  void FillRows();
  void ListDblClick(TObject* Sender);

  std::vector<TStartSituationRow> FRows;
  std::vector<std::string> FRejected;
};

// The date-time text of a list row in the user's locale.
std::string LocaleDateTimeText(TDateTime Date);
