// TMemoryHub: THubAccess without a window, over a real link manager and configuration.
//
// Test only: for the automation tests that run objects without the production graph; it keeps
// every piece of hub state in plain members. The program and the test server use the real hub.
// Borrows the link manager and the configuration, which must outlive it. Main thread only.
#pragma once

#include <QElapsedTimer>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "automation/hub_access.h"
#include "hub/hub_clients.h"

namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::link {
class TOrvoComAna;
}

namespace tarvel::automation {

class TMemoryHub : public THubAccess {
 public:
  static constexpr int kMaxAlarm = 150;

  // `clients` is the notification service's state (the service owns it).
  TMemoryHub(link::TOrvoComAna& link, config::TSysInitData& initData, hub::THubClients& clients);

  bool DebugMode() const override { return debugMode_; }
  void SetDebugMode(bool on) override { debugMode_ = on; }
  std::uint8_t MachineType() const override { return machineType_; }
  void SetMachineType(std::uint8_t type) override { machineType_ = type; }
  bool LinkReady() const override;
  bool LinkConnected() const override;
  bool ConnectWanted() const override { return connectWanted_; }
  void SetConnectWanted(bool wanted) override { connectWanted_ = wanted; }
  void ResetConnectAttempts() override { connectAttempts_ = 0; }
  bool ConnectPressed() const override { return connectPressed_; }
  void PressConnect() override;
  void PressDisconnect() override;
  void ShowSocketStatus(bool on) override { statusLabel_ = on ? "TRUE" : "FALSE"; }
  std::string IPAddressText() const override { return ipText_; }
  void SetIPAddressText(const std::string& text) override { ipText_ = text; }
  bool MonitorVisible() const override { return visible_; }
  void SetMonitorVisible(bool visible) override { visible_ = visible; }
  // Client notification: the notification service's state.
  std::string ClientWindowTitle() const override { return clients_.ClientWindowTitle(); }
  void SetClientWindowTitle(const std::string& t) override { clients_.SetClientWindowTitle(t); }
  std::uint32_t ClientWindowHandle() const override { return clients_.ClientWindowHandle(); }
  void SetClientWindowHandle(std::uint32_t h) override { clients_.SetClientWindowHandle(h); }
  bool MessageCountUp() const override { return clients_.MessageCountUp(); }
  void SetMessageCountUp(bool down) override { clients_.SetMessageCountUp(down); }
  int MessageCount(int msgid) const override { return clients_.MessageCount(msgid); }
  int MaxBeamShift() const override;
  void SetMaxBeamShift(int value) override { maxBeamShift_ = value; }
  int V1CloseState() const override { return v1State_; }
  void StartV1CloseCountdown() override;
  void StopV1CloseCountdown() override;
  bool CmdInfoDisp() const override { return cmdInfoDisp_; }
  void AddCmdInfoLine(const std::string& text) override { cmdInfo_.push_back(text); }
  std::string DataFolder() const override { return dataFilesDir_; }
  base::Status EnterDataFolder(const std::string& dir) override;
  void AddScanHistoryLine(const std::string& line) override { scanHistory_.push_back(line); }
  void EnableScanTimer() override { scanTimer_ = true; }
  const std::vector<std::string>& ScanHistory() const { return scanHistory_; }
  bool ScanTimerEnabled() const { return scanTimer_; }

  // Inspection for tests and status output.
  const std::string& StatusLabel() const { return statusLabel_; }
  int LastMessageId() const { return clients_.LastMessageId(); }
  const std::string& DataFilesDir() const { return dataFilesDir_; }
  std::int64_t V1CloseRemainingMs() const;  // monotonic; 0 when passed
  bool V1CloseLabelIsXxx() const { return v1LabelXxx_; }
  void SetCmdInfoDisp(bool on) { cmdInfoDisp_ = on; }
  const std::vector<std::string>& CmdInfoLines() const { return cmdInfo_; }

 private:
  link::TOrvoComAna& link_;
  hub::THubClients& clients_;
  config::TSysInitData& initData_;
  bool debugMode_ = false;
  std::uint8_t machineType_ = 1;
  bool connectWanted_ = false;
  int connectAttempts_ = 0;
  bool connectPressed_ = false;
  bool disconnectPressed_ = false;
  std::string statusLabel_;
  std::string ipText_;
  bool visible_ = false;
  std::optional<int> maxBeamShift_;
  int v1State_ = 0;
  QElapsedTimer v1Clock_;
  std::int64_t v1DeadlineMs_ = 0;  // on v1Clock_
  bool v1LabelXxx_ = false;
  std::string dataFilesDir_;
  bool cmdInfoDisp_ = false;
  std::vector<std::string> cmdInfo_;
  std::vector<std::string> scanHistory_;
  bool scanTimer_ = false;
};

}  // namespace tarvel::automation
