// The "Session settings" page: the session's name, its sailing area ("No
// Scenery" or one of the installed sceneries), the match countdown and
// whether users may start a match. Every change calls the window's change
// callback, which pulls the getters into the session. The chosen scenery
// is loaded for its time zone, air pressure and depth; one that does not
// load gives the values of no scenery and is reported on stderr.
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
class TScenery;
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
  // The loaded scenery's time zone (0..52), else GMT (16).
  uint8_t GetSceneryTimeZone() const;
  // The loaded scenery's air pressure, Pa, else 101325.
  float GetSceneryAirPressure() const;
  // The loaded scenery's mean depth, m, else 25.
  float GetSceneryDepth() const;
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
  // Loads the chosen scenery unless it is the one loaded.
  void LoadChosenScenery();
  std::unique_ptr<TInstalledSceneries> FSceneries;
  std::unique_ptr<TScenery> FScenery;
  // The entry FScenery was read from; -1 for none.
  int32_t FSceneryEntry = -1;
  bool FFilling = false;
};
