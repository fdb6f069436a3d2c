/*
 * Lets the user choose a scenery and finds a picture for it. Entries and the combo box's items are
 * filled in step, so an item's index also finds its entry. A new selection runs ShowPreview, which
 * asks PreviewFile for a picture file and puts it on the panel. Exceptions from that search end in
 * ShowPreview as text in PreviewError, which ReportPreviewError shows once the window has a
 * desktop.
 */
#include "simulator/d2d_frm_scenery_select.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "environment/scenery.h"
#include "foundation/installed_content.h"
#include "foundation/lang.h"
#include "foundation/text_conversions.h"
#include "foundation/texts_client.h"
#include "foundation/texts_kv.h"
#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_contents.h"
#include "platform/core/folders.h"
#include "platform/core/text.h"
#include "simulator/d2d_dialog_parts.h"
#include "simulator/screen_cursor.h"

KV_IMPLEMENT_CLASS(TD2DFormScenerySelect, TD2DWindow)

namespace fs = std::filesystem;

namespace {

constexpr const char* kPictureExtensions[] = {".dds", ".tga", ".bmp"};

// File, or the file of its folder whose name equals File's ignoring
// letter case; "" when there is none.
std::string ExistingFileAnyCase(const std::string& File) {
  if (FileExists(File)) return File;
  const std::string folder = ExtractFilePath(File), name = ExtractFileName(File);
  std::error_code ec;
  // With ec given, a folder that cannot be opened yields an empty range instead of an exception,
  // and so counts as having no such file. The path returned has the spelling found on disk, not
  // the one asked for.
  for (const fs::directory_entry& e : fs::directory_iterator(ToNativePath(folder.empty() ? "." : folder), ec))
    if (AnsiSameText(e.path().filename().string(), name) && FileExists(e.path().string())) return e.path().string();
  return {};
}

}  // namespace

std::string SceneryPreviewCacheFile(const TGUID& GUID, const std::string& SceneryFile, const std::string& Extension) {
  // The time as the file system keeps it, to the second: a date alone
  // would keep a stale picture after a change on the same day.
  struct stat st{};
  if (::stat(ToNativePath(SceneryFile).c_str(), &st) != 0)
    throw EInOutError("Cannot read the date of " + SceneryFile + ": " + std::strerror(errno));
  std::tm t{};
  const time_t when = st.st_mtime;
  // UTC keeps the name independent of the time zone. With local time, a change of zone would make
  // every cached picture miss.
  gmtime_r(&when, &t);
  // Room for any int the fields hold, not only a real date's digits.
  char stamp[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: time 0 has year 70 and month
  // 0 and gives 19700101T000000Z.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return IncludeTrailingPathDelimiter(GetCacheFolder()) + GUIDToStr(GUID) + "-" + stamp + Extension;
}

TD2DFormScenerySelect::TD2DFormScenerySelect(TDirect3D* Direct3D, TDirectInput* DirectInput,
                                             TDirectSound* DirectSound, const TGUID& CurrentGUID,
                                             const TInstalledSceneries& Sceneries, const TD2DGUIStyle& AStyle)
    : TD2DWindow(Direct3D, DirectInput, DirectSound), NoScenery(std::make_unique<TInstalledScenery>()), Style(AStyle) {
  SetFormOptions(FormOptions() | foModal);
  CloseAction = caFree;
  SetControlOptions(uint8_t(ControlOptions() | coChildrenFirst));
  ApplyStyle(450, 360, false, Style.Window);
  CreateDialogButtons(this, Style, [this](TD2DControl* s, uint8_t k) { OkClick(s, k); },
                      [this](TD2DControl* s, uint8_t k) { CancelClick(s, k); }, OkButton, CancelButton);
  CreateD2DLabel(SceneryLabel, this, 15, 25, 100, 17, Style.Label);
  // The handler uses Preview, which is created further down, so nothing may change the selection
  // before that.
  CreateD2DComboBox(SceneryCombo, this, 115, 27, 250, 17, [this](TD2DControl*) { ShowPreview(); }, Style.ComboBox);
  SceneryCombo->DropDownCount = 8;
  CreateD2DPanel(Preview, this, 97, 65, 256, 256, Style.Panel);
  Preview->SetStretchTexture(true);
  const TPanelStyle line = MakePanelStyle(nullptr, 0, {}, 0, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u,
                                          {}, "", 0);
  CreateD2DPanel(Separator, this, 10, 50, 430, 1, line);

  // "No scenery", then the catalogue from its last entry to its first.
  Entries.push_back(NoScenery.get());
  SceneryCombo->Items.push_back(LangText(StrClient::StartNoScenery));
  for (int32_t i = Sceneries.GetCount() - 1; i >= 0; --i) {
    const TInstalledScenery* s = Sceneries.GetItem(i);
    // The pointer is borrowed: the window never deletes it, and reads it again at each preview.
    Entries.push_back(s);
    SceneryCombo->Items.push_back(s->Description);
  }
  UpdateTexts();
  // Comes last because it needs the filled lists and shows the first preview. A failure here stays
  // in PreviewError, as the window is not on a desktop yet.
  SelectGUID(CurrentGUID);
}

TD2DFormScenerySelect::~TD2DFormScenerySelect() = default;

void TD2DFormScenerySelect::UpdateTexts() {
  Caption = LangText(StrClient::SelectScenery);
  SceneryLabel->Caption = LangText(StrClient::Scenery);
  OkButton->Caption = LangText(KvStrings::ButtonOK);
  CancelButton->Caption = LangText(KvStrings::ButtonCancel);
}

void TD2DFormScenerySelect::OkClick(TD2DControl*, uint8_t) { Close(1); }
void TD2DFormScenerySelect::CancelClick(TD2DControl*, uint8_t) { Close(2); }

// Searches from the last entry up, so of two entries with the same GUID the one nearer the start
// of the catalogue wins, because Entries holds the catalogue reversed. A GUID that is not found
// leaves the selection as it was, but the preview is still refreshed.
void TD2DFormScenerySelect::SelectGUID(const TGUID& GUID) {
  int32_t found = -1;
  for (int32_t i = int32_t(Entries.size()) - 1; i >= 0 && found < 0; --i)
    if (Entries[size_t(i)]->GUID == GUID) found = i;
  if (found >= 0 && found != SceneryCombo->ItemIndex()) {
    // The preview follows below, once.
    const TD2DNotifyEvent change = SceneryCombo->OnChange;
    // With the handler in place, SetItemIndex would run ShowPreview and the call at the end would
    // run it again.
    SceneryCombo->OnChange = nullptr;
    SceneryCombo->SetItemIndex(found);
    SceneryCombo->OnChange = change;
  }
  ShowPreview();
}

TGUID TD2DFormScenerySelect::GetSelectedGUID() const {
  const int32_t i = SceneryCombo->ItemIndex();
  return i >= 0 && size_t(i) < Entries.size() ? Entries[size_t(i)]->GUID : TGUID{};
}

// Returns at the first hit, so the scenery is loaded only when neither its folder nor the cache
// has a picture. Failures to read the file's time or to write the cache leave as EInOutError for
// ShowPreview to catch. Pictures cached for an older file time are not removed.
std::string TD2DFormScenerySelect::PreviewFile(const TInstalledScenery& Entry) {
  for (const char* ext : kPictureExtensions)
    if (std::string f = ExistingFileAnyCase(ChangeFileExt(Entry.FileName, ext)); !f.empty()) return f;
  for (const char* ext : kPictureExtensions)
    if (std::string f = SceneryPreviewCacheFile(Entry.GUID, Entry.FileName, ext); FileExists(f)) return f;
  std::vector<uint8_t> bitmap;
  {
    // The braces limit the cursor object to the slow load: it is destroyed before the cache is
    // written, and also when the load throws.
    const THourGlassCursor busy;
    bitmap = LoadSceneryThumbnail(ExtractFilePath(Entry.FileName));
  }
  // An empty picture would be refused at every later opening: no file.
  if (bitmap.empty()) return {};
  // The extension has to be one of kPictureExtensions, or the next search of the cache would miss
  // this file and load the thumbnail again.
  const std::string cache = SceneryPreviewCacheFile(Entry.GUID, Entry.FileName, ".bmp");
  if (!ForceDirectories(ExtractFilePath(cache)))
    throw EInOutError("Cannot create the folder " + ExtractFilePath(cache) + ".");
  const int error = ReplaceFileContents(
      ToNativePath(cache), std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()),
      DefaultNewFileMode());
  if (error != 0) throw EInOutError("Cannot write the file " + cache + ": " + std::strerror(error));
  return cache;
}

void TD2DFormScenerySelect::ShowPreview() {
  const int32_t i = SceneryCombo->ItemIndex();
  const TInstalledScenery* entry = i >= 0 && size_t(i) < Entries.size() ? Entries[size_t(i)] : nullptr;
  // Cleared first, so that a failed search leaves no picture instead of that of the scenery
  // selected before.
  PictureFile.clear();
  if (entry && !entry->FileName.empty()) {
    try {
      PictureFile = PreviewFile(*entry);
    } catch (const std::exception& e) {
      PreviewError = e.what();
    }
  }
  Preview->SetTextureFile(PictureFile);
  if (!PictureFile.empty()) Preview->SetTextureRect({0, 0, Preview->Width(), Preview->Height()});
  ReportPreviewError();
}

void TD2DFormScenerySelect::ReportPreviewError() {
  // Without a desktop the text is kept, not dropped, so that a later call can still show it.
  if (PreviewError.empty() || !Desktop()) return;
  ShowDialogError(this, PreviewError, Style);
  PreviewError.clear();
}
