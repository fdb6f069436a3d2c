// The "Connection settings" page of the server window: the UDP port, the
// connection type, the player count with the bandwidth it needs, the
// computer's addresses, and the lobby registration with an optional
// public gateway address and port. The settings live under the per-user
// key "Multiplayer\Server".
#pragma once

#include <string>

#include "platform/vcl/panel.h"

class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TMemo;
class TNumberEdit;

inline constexpr const char* kServerSettingsKey = "Multiplayer\\Server";

class TFrameConnection : public TPanel {
  KV_CLASS(TFrameConnection, TPanel)
 public:
  explicit TFrameConnection(TComponent* AOwner);

  // The port box's text as a number; 0 when it is not one.
  int GetPort() const;
  int GetConnectionType() const;
  int GetPlayerCount() const;
  bool GetRegisterSession() const;
  bool GetUseGateway() const;
  std::string GetSessionServer() const;
  std::string GetGatewayAddress() const;
  int GetGatewayPort() const;
  const std::string& GetLocalAddress() const noexcept { return FLocalAddress; }

  void SaveSettings();
  void UpdateControls();
  void UpdateTexts();
  // A port from 1024 to 65535, or the error box (focus back on the box).
  bool CheckPort(TComboBox* Box);
  // Bytes per second for the connection type's rate and the player count.
  static float BandwidthEstimate(int Rate, int Players);

  TLabel* LabelHeader;
  TLabel* LabelServerPort;
  TComboBox* ComboBoxPort;
  TLabel* LabelTypeOfConnection;
  TComboBox* ComboBoxConnectionType;
  TLabel* LabelPlayerCount;
  TNumberEdit* EditPlayerCount;
  TLabel* LabelRequiredBandwidth;
  TEdit* EditBandwidth;
  TLabel* LabelAvailableIPAddresses;
  TMemo* MemoIP;
  TCheckBox* CheckBoxRegisterSession;
  TLabel* LabelSessionServerInfo;
  TLabel* LabelSessionServer;
  TComboBox* ComboBoxSessionServer;
  TPanel* PanelGateway;
  TCheckBox* CheckBoxGateway;
  TLabel* LabelGatewayInfo;
  TLabel* LabelGateWayAddress;
  TComboBox* ComboBoxGatewayAddresses;
  TLabel* LabelGatewayPort;
  TComboBox* ComboBoxGatewayPorts;

 private:
  void LoadSettings();
  void UpdateGatewayControls();
  void UpdateBandwidth();
  void CheckBoxConnectionClick(TObject* Sender);
  void ComboBoxConnectionTypeChange(TObject* Sender);
  void EditPlayerCountExit(TObject* Sender);

  std::string FLocalAddress;
};
