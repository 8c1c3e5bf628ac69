/*
 * Implements the window-less hub's members that do more than read or write a field. Link readiness
 * and the connect and disconnect presses go to the borrowed link manager. The beam shift falls
 * back to the configuration until a value is set. The V1 close countdown keeps its deadline on a
 * monotonic timer started at construction.
 */
#include "memory_hub.h"

#include "config/sys_init_data.h"
#include "link/orvo_com_ana.h"

namespace tarvel::automation {

namespace {
// Five minutes, in milliseconds, which is the unit of v1Clock_.elapsed().
constexpr std::int64_t kV1CloseDelayMs = 300 * 1000;
}  // namespace

TMemoryHub::TMemoryHub(link::TOrvoComAna& link, config::TSysInitData& initData,
                       hub::THubClients& clients)
    : link_(link), clients_(clients), initData_(initData), ipText_(link.IPAddr) {
  v1Clock_.start();
}

bool TMemoryHub::LinkReady() const {
  // A pressed disconnect makes the link not ready even while the manager still reports it
  // connected.
  return link_.IsConnected() != 0 && !disconnectPressed_;
}

bool TMemoryHub::LinkConnected() const {
  return link_.IsConnected() != 0;
}

void TMemoryHub::PressConnect() {
  connectPressed_ = true;
  disconnectPressed_ = false;
  ++connectAttempts_;
  if (link_.IPAddr != ipText_) link_.IPAddr = ipText_;
  link_.Connect();
}

void TMemoryHub::PressDisconnect() {
  disconnectPressed_ = true;
  connectPressed_ = false;
  link_.Disconnect();
}

int TMemoryHub::MaxBeamShift() const {
  return maxBeamShift_ ? *maxBeamShift_ : initData_.MaxBeamShift();
}

void TMemoryHub::StartV1CloseCountdown() {
  v1DeadlineMs_ = v1Clock_.elapsed() + kV1CloseDelayMs;
  v1State_ = 1;
  v1LabelXxx_ = false;
}

void TMemoryHub::StopV1CloseCountdown() {
  v1DeadlineMs_ = v1Clock_.elapsed() + kV1CloseDelayMs;
  v1State_ = 0;
  v1LabelXxx_ = true;
}

std::int64_t TMemoryHub::V1CloseRemainingMs() const {
  const std::int64_t left = v1DeadlineMs_ - v1Clock_.elapsed();
  // Clamped at zero: a deadline of 300000 read at 310000 gives 0, not -10000.
  return left > 0 ? left : 0;
}

base::Status TMemoryHub::EnterDataFolder(const std::string& dir) {
  // The shared records are not built yet; remember where they would be opened.
  dataFilesDir_ = dir;
  return base::Status::Ok();
}

}  // namespace tarvel::automation
