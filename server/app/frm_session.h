// The "Session settings" page: the session's name, its sailing area ("No
// Scenery" or one of the installed sceneries), the match countdown and
// whether users may start a match. Every change calls the window's change
// callback, which pulls the getters into the session.
#pragma once

#include <memory>
#include <string>

#include "foundation/interfaces.h"
#include "platform/vcl/panel.h"

class TCheckBox;
class TComboBox;
class TEdit;
class TInstalledSceneries;
class TLabel;
class TMultiplayerSession;
class TNumberEdit;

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
  bool GetUserCanStart() const;
  // Seconds, 10..3600.
  uint32_t GetCountdownTime() const;
  // Without calling OnChange.
  void SetUserCanStart(bool Value);
  void SetCountdownTime(uint32_t Seconds);

  TNotifyEvent OnChange;

  TLabel* LabelHeader;
  TLabel* LabelSessionName;
  TEdit* EditSessionName;
  TLabel* LabelScenery;
  TComboBox* ComboBoxScenery;
  TLabel* LabelCountDownTime;
  TNumberEdit* EditCountdown;
  TLabel* LabelCountDownTimeValue;
  TLabel* LabelStartRace;
  TCheckBox* CheckBoxUserCanStart;

 private:
  void Changed(TObject* Sender);
  std::unique_ptr<TInstalledSceneries> FSceneries;
  bool FFilling = false;
};
