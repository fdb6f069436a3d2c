// The "Session settings" page as it stands so far: the session's name and
// its sailing area, "No Scenery" or one of the installed sceneries. Every
// change calls the window's change callback, which pulls the getters into
// the session.
#pragma once

#include <memory>
#include <string>

#include "foundation/interfaces.h"
#include "platform/vcl/panel.h"

class TComboBox;
class TEdit;
class TInstalledSceneries;
class TLabel;
class TMultiplayerSession;

class TFrameSession : public TPanel {
  KV_CLASS(TFrameSession, TPanel)
 public:
  // Sceneries: the installed ones, listed after "No Scenery".
  TFrameSession(TComponent* AOwner, const std::string& SceneriesFolder);
  ~TFrameSession() override;

  // Fills the page from the session without calling OnChange.
  void ShowSession(const TMultiplayerSession& Session);
  // Selects the scenery of that GUID, or "No Scenery" for an unknown one.
  void SelectScenery(const TGUID& GUID);
  void StoreSessionName();
  // Shows the name without calling OnChange.
  void SetSessionName(const std::string& Name);
  void UpdateControls() {}
  void UpdateTexts();

  std::string GetSessionName() const;
  // "No Scenery" (in the current language) when none is chosen.
  std::string GetSceneryName() const;
  TGUID GetSceneryGUID() const;
  uint32_t GetSceneryVersion() const;
  // Hours from GMT; the sceneries carry none yet.
  uint8_t GetSceneryTimeZone() const { return 0; }
  bool GetUserCanStart() const noexcept { return FUserCanStart; }
  uint32_t GetCountdown() const noexcept { return FCountdown; }

  TNotifyEvent OnChange;

  TLabel* LabelHeader;
  TLabel* LabelSessionName;
  TEdit* EditSessionName;
  TLabel* LabelScenery;
  TComboBox* ComboBoxScenery;

 private:
  void Changed(TObject* Sender);
  std::unique_ptr<TInstalledSceneries> FSceneries;
  bool FUserCanStart = true;
  uint32_t FCountdown = 120;
  bool FFilling = false;
};
