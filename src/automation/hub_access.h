// THubAccess: what the automation objects need of the application hub.
//
// The objects hold almost no state: connection wanted, debug mode, machine type, the client
// window, the delivery switch and its counters and the V1 close countdown live in the hub and
// outlive any object. This interface is the whole of that contract and nothing else: models,
// records, the command catalogue, notifications and the simulator come to the objects through
// their context (automation_context.h). The running hub's adapter (app::TSocketHubAccess)
// implements it. Main thread only; every call returns at once.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace tarvel::automation {

class THubAccess {
 public:
  virtual ~THubAccess() = default;

  // Debug mode: the machine is simulated (TDummy). Setting it also shows the debug label and
  // the error-message panel.
  virtual bool DebugMode() const = 0;
  virtual void SetDebugMode(bool on) = 0;
  // 1 the ORVO line, 2 the PADO line.
  virtual std::uint8_t MachineType() const = 0;
  virtual void SetMachineType(std::uint8_t type) = 0;

  // Link ready: the link manager is connected and the Disconnect button is not down.
  virtual bool LinkReady() const = 0;
  // The link manager is connected (whatever the buttons say).
  virtual bool LinkConnected() const = 0;
  virtual bool ConnectWanted() const = 0;
  virtual void SetConnectWanted(bool wanted) = 0;
  virtual void ResetConnectAttempts() = 0;
  virtual bool ConnectPressed() const = 0;
  // The Connect button's click: the IP address text becomes the link's address, then connect.
  virtual void PressConnect() = 0;
  // The Disconnect button's click: the link is closed.
  virtual void PressDisconnect() = 0;
  virtual void ShowSocketStatus(bool on) = 0;  // the status label, "TRUE"/"FALSE"
  virtual std::string IPAddressText() const = 0;
  virtual void SetIPAddressText(const std::string& text) = 0;  // the field and the label

  virtual bool MonitorVisible() const = 0;
  virtual void SetMonitorVisible(bool visible) = 0;

  // Client notification (LblMsgHdl, LblHdlNo, BtnMsgCntUp, GridMsgCnt, LblMsgErr).
  virtual std::string ClientWindowTitle() const = 0;
  virtual void SetClientWindowTitle(const std::string& title) = 0;
  virtual std::uint32_t ClientWindowHandle() const = 0;
  virtual void SetClientWindowHandle(std::uint32_t handle) = 0;
  virtual bool MessageCountUp() const = 0;
  // The button's click action: going down clears every count to 0.
  virtual void SetMessageCountUp(bool down) = 0;
  virtual int MessageCount(int msgid) const = 0;  // 0 outside 1127..1145

  // The cached MaxBeamShift; a put replaces it in memory only.
  virtual int MaxBeamShift() const = 0;
  virtual void SetMaxBeamShift(int value) = 0;

  // V1 close countdown: state 0 stopped, 1 running, 2 valve closing; deadline now + 300 s.
  virtual int V1CloseState() const = 0;
  virtual void StartV1CloseCountdown() = 0;
  virtual void StopV1CloseCountdown() = 0;  // also shows "xxx" as the seconds left

  // The command log of the "Cmd. Info." page: whether its "Disp" button is down, and a line
  // appended (time-stamped, the oldest dropped beyond 1000 lines).
  virtual bool CmdInfoDisp() const = 0;
  virtual void AddCmdInfoLine(const std::string& text) = 0;

  // CurDir: the data folder; entering one reads its connection file (the address field follows)
  // and re-opens the monitor and monitoring-SEM data files there.
  virtual std::string DataFolder() const = 0;
  virtual base::Status EnterDataFolder(const std::string& dir) = 0;

  // The scan history memo: a client's start or stop line as written.
  virtual void AddScanHistoryLine(const std::string& line) = 0;
  // The scan timer that follows a started scan; starting it again while it runs changes nothing.
  virtual void EnableScanTimer() = 0;
};

}  // namespace tarvel::automation
