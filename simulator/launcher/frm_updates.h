// The updates window ("Check for updates"): asks the update service for the
// newest version of the program; when a newer one exists it shows the
// release history and, on OK, downloads the update into a new folder of its
// own under the user's data folder (the temporary folder is deleted when the
// program ends, and the user is told to run the file later). A borderless
// 450 x 400 window dragged by its picture and labels.
//
// The service's replies are outside input: the history is shown in a view
// that fetches nothing it names; a download counts only when its file is
// there whole with its announced size above 0; a download that fails or is
// cancelled leaves neither its file nor an empty folder behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/lang.h"
#include "foundation/message_dlg.h"
#include "foundation/vcl/ext_form.h"
#include "simulator/pus_client.h"

class IHttpClient;
class THTMLView;
class TImageButton;
class TLabelEx;
class TProgressBarEx;

// Stages of the window.
inline constexpr uint8_t ugSearching = 0, ugFetchingHistory = 1, ugDownloading = 2;

class TFormUpdates : public TExtForm {
  KV_CLASS(TFormUpdates, TExtForm)
 public:
  // Makes the download folder (raises EInOutError when it cannot) and asks
  // the service (the machine setting UpdateURL) for the newest version.
  explicit TFormUpdates(TComponent* AOwner);
  // Aborts the running command; without a download the folder goes again
  // when it is empty.
  ~TFormUpdates() override;

  // Shows the window modally: true and the downloaded file's full name when
  // the update arrived.
  static bool Execute(std::string& FileName);

  int NCHitTest(TPoint ScreenPoint);
  void PaintWindow(TPaintCanvas& Canvas) override;

  // ---- the client's events and the buttons
  void VersionReceived(TObject* Sender, int32_t Index, int32_t Count, TPUSVersionInfo& Info);
  void HistoryReceived(TObject* Sender, const std::string& Text);
  void FileProgress(TObject* Sender, int32_t Progress, int32_t Size, int32_t Index, int32_t Count,
                    const TGUID& GUID, const std::string& FileName);
  void CommandSuccess(TObject* Sender, TPUSCommand Command);
  void CommandError(TObject* Sender, const std::string& Error);
  void ButtonOkClick(TObject* Sender);
  void ButtonCancelClick(TObject* Sender);

  TLabelEx* LabelMsg;
  THTMLView* HTML;
  TLabelEx* LabelProgress;
  TProgressBarEx* ProgressBar;
  TImageButton* ButtonOk;
  TImageButton* ButtonCancel;

  bool Downloaded = false;
  std::string DownloadedFile;
  std::unique_ptr<IHttpClient> Http;
  std::unique_ptr<TPUSClient> Client;
  TPUSVersionInfo VersionInfo;
  std::string History;
  uint8_t Stage = ugSearching;
  // The download folder, ending in '/'.
  std::string TempFolder;

 private:
  void BuildControls();
  // Hides the window, tells the user Text, and closes with Cancel; the box
  // opens after the event that asked for it has returned.
  void EndWithMessage(const std::string& Text, TMsgDlgType Type);
  std::string VersionText(const TLangText& Text) const;
  // The size the service announced for the last file, bytes.
  int64_t FAnnouncedSize = 0;
  bool FEnding = false;
};
