// The server's session load and save windows: the saved sessions of the
// user's multiplayer folder, listed by the session and scenery names stored
// in them. The load window picks one to open (and deletes files); the save
// window takes the session's name and picks its file: the first free
// number, or an existing session of the same name once the operator agrees
// to overwrite it. The main window reads and writes the files itself.
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "server/session_files.h"

class TButton;
class TEdit;
class TLabel;
class TReportListView;

class TFormSessionLoad : public TForm {
  KV_CLASS(TFormSessionLoad, TForm)
 public:
  TFormSessionLoad(TComponent* AOwner, const std::string& Folder);

  // The chosen row's file name; empty for none (or the empty list's row).
  const std::string& FileName() const noexcept { return FFileName; }
  const std::vector<TSessionFileEntry>& Files() const noexcept { return FFiles; }
  void FillList();
  void UpdateTexts();

  TLabel* LabelSessions;
  TReportListView* ListSessions;
  TButton* ButtonDelete;
  TButton* ButtonLoad;
  TButton* ButtonCancel;

 private:
  void ListSessionsChange(TObject* Sender);
  void ListSessionsDblClick(TObject* Sender);
  void ListSessionsKeyDown(TObject* Sender, uint16_t& Key);
  void ButtonDeleteClick(TObject* Sender);

  std::string FFolder;
  std::vector<TSessionFileEntry> FFiles;
  std::string FFileName;
};

class TFormSessionSave : public TForm {
  KV_CLASS(TFormSessionSave, TForm)
 public:
  TFormSessionSave(TComponent* AOwner, const std::string& Folder, const std::string& SessionName);

  const std::string& SessionName() const noexcept { return FSessionName; }
  // The first free number until an existing session is chosen to be
  // overwritten.
  const std::string& FileName() const noexcept { return FFileName; }
  const std::vector<TSessionFileEntry>& Files() const noexcept { return FFiles; }
  void UpdateTexts();

  TLabel* LabelSessionName;
  TEdit* EditSessionName;
  TLabel* LabelSessions;
  TReportListView* ListSessions;
  TButton* ButtonSave;
  TButton* ButtonCancel;

 private:
  void ListSessionsChange(TObject* Sender);
  void EditSessionNameExit(TObject* Sender);
  void ButtonSaveClick(TObject* Sender);

  std::vector<TSessionFileEntry> FFiles;
  std::string FSessionName;
  std::string FFileName;
};

// Modal: true and FileName set (possibly empty) on OK; false and FileName
// empty otherwise.
bool ExecuteSessionLoad(TComponent* Owner, const std::string& Folder, std::string& FileName);
// Modal: true with the (possibly edited) session name and the file to
// write on OK.
bool ExecuteSessionSave(TComponent* Owner, const std::string& Folder, std::string& SessionName, std::string& FileName);
