// TVacuumServices: the vacuum page's service side, headless.
//
// The sequences. Degas (the Hard3 one, steps 1..6, and the power-unit one of other machines,
// steps 1..3), vent (Hard3 only, steps 1..4) and the evacuation follow-up run on every main tick
// of the hub, whatever the window shows, started by the requests of TVacuumKeywords (a client's
// `VacCmd` or the page's keyword list) and by the link's vent and evacuation flags. Deadlines
// run on a monotonic clock (tests inject one). The IOS valve pulse (Hard3 bits of address 1: set,
// 100 ms, reset, 100 ms) and the 1 s settling wait of degas step 4 are timer steps: while one is
// pending no step of any sequence runs, so pulses never overlap and the frames keep their order
// and at least their spacing, and nothing waits on the main thread. The degas loop between steps
// 4 and 5 ends at its 30 s deadline even while the interlock input stays set (otherwise it would
// pulse the valve for ever).
//
// The keyword list: the 137 keywords an engineer may send, each noted as the last vacuum command
// (which may start a sequence) and then sent, or handed to the offline simulator in debug mode or
// without a link. Nothing outside the list is sent.
//
// The status page's values and its debug edits (part state, status value, sensor bit, the vacuum
// system error with its alarms, the changed flags), all on the monitor record, which the vacuum
// model writes through.
//
// Borrowed: everything in TPorts, which must outlive the service. Main thread only.
#pragma once

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::link {
class TLinkSwitches;
class TOrvoCommands;
class TPublicationLink;
}  // namespace tarvel::link
namespace tarvel::model {
class TOrvoHard3Info;
class TOrvoVacInfo;
}  // namespace tarvel::model
namespace tarvel::shm {
class TOrvoMonitData;
}

namespace tarvel::services {

class TVacuumKeywords;

// The three lists of the status page, in the page's order.
enum class TVacList : std::uint8_t { kParts = 0, kStatuses = 1, kSensors = 2 };

// What the status page shows.
struct TVacuumStatus {
  // The list lengths as reported (row 0 shows them), and the values of the rows both the page
  // and the record hold (nullopt: the record could not be read).
  std::array<int, 3> reported{};
  std::array<std::vector<std::optional<std::int16_t>>, 3> values;
  std::optional<std::int32_t> errorCode;
  std::optional<std::uint32_t> systemError;
  std::optional<int> timeUpSeconds;  // while the change window runs
};

// What the command page's degas panel shows.
struct TVacuumSequenceView {
  bool panelShown = false;
  bool vacuumReady = false;   // HV_MC = 1
  bool iosReady = false;      // Hard3 input 0x2000
  bool iosInterlock = false;  // Hard3 input 0x0200
  bool ventRequested = false;
  bool evacRequested = false;
  int ventStep = 0;
  int degasStep = 0;
  int hard2DegasStep = 0;
  int degasShown = 0;  // the degas step as the Hard3 page's degas label shows it
  bool pulsePending = false;
};

class TVacuumServices : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPulseGap{100};
  static constexpr std::chrono::milliseconds kDegasSettle{1000};
  static constexpr std::chrono::seconds kVentHold{30};
  static constexpr std::chrono::seconds kVentSettle{3};
  static constexpr std::chrono::seconds kDegasCoolDown{300};
  static constexpr std::chrono::seconds kDegasValve{30};
  // Inputs: status indexes of the vacuum report, the Hard3 POWER word's bits, the FE valve.
  static constexpr int kStatusDegas = 5;
  static constexpr int kStatusDegas2 = 43;
  static constexpr int kStatusHvMc = 9;
  static constexpr int kPartFeValve = 44;
  static constexpr std::uint16_t kIosReadyBit = 0x2000;
  static constexpr std::uint16_t kIosInterlockBit = 0x0200;
  static constexpr int kPowerUnitDegas = 3;
  // Rows each list has on the page.
  static constexpr std::array<int, 3> kRows{72, 115, 102};

  struct TPorts {
    hub::TSocketHub& hub;  // main tick, debug mode, link ready
    TVacuumKeywords& keywords;
    link::TLinkSwitches& switches;
    const link::TPublicationLink& flags;  // the vent and evacuation flags the switches set
    const model::TOrvoVacInfo& vacuum;
    const model::TOrvoHard3Info& hard3;
    link::TOrvoCommands& commands;
    shm::TOrvoMonitData& monitor;
    base::TNotificationPort& notify;
  };
  explicit TVacuumServices(TPorts ports);

  // The offline simulator: performs a keyword, and keeps the status values it reports.
  void SetSimulator(std::function<base::Status(const std::string& keyword)> performKeyword,
                    std::function<void(int statusIndex, int value)> storeStatus);
  // The link's alarm mapping of the vacuum system error (bit k: alarm k + 1).
  void SetAlarmBits(std::function<void(std::uint32_t bits)> apply) {
    alarmBits_ = std::move(apply);
  }
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

  // ---- sequences
  // One main tick: takes the requests, then steps every sequence (nothing while a pulse or a
  // wait is pending).
  void Step();
  const TVacuumSequenceView& View() const { return view_; }

  // ---- keyword list
  // The keywords of the list, in its order (row k + 1 of the page).
  static const std::vector<std::string>& Keywords();
  // Notes and sends (or simulates) a keyword of the list; any other text changes nothing.
  base::Status SendKeyword(std::string_view keyword);

  // ---- status page
  TVacuumStatus Status() const;
  // Only what the SEM valve button follows: HV_MC = 1 and the FE valve (part BV_MV_FE) ON.
  struct TFeValve {
    bool hvMc = false;
    bool on = false;
  };
  TFeValve FeValve() const;
  // Debug-mode edits by list index (row - 1); outside debug mode, and for an index with no row,
  // they change nothing and say why.
  base::Status StepPartState(int index);
  base::Status StepStatus(int index);
  base::Status ToggleSensor(int index);
  // The largest value a status row steps to, or nullopt for a row that is not stepped.
  static std::optional<int> StatusMaximum(int index);
  // Stores the hexadecimal text (1..8 digits, an optional "0x") as the vacuum system error and
  // raises or clears alarms 1..32 by its bits; bad text changes nothing.
  base::Result<std::uint32_t> SetSystemError(std::string_view hex);
  // Clears the changed flags of every part and status slot.
  base::Status ClearChangedFlags();

 private:
  enum class TStage { kStart, kEvacuationDone, kDegas, kHard2Degas };
  void RunFrom(TStage stage);
  bool Active() const;
  void StepVent();
  // True when it started the valve pulse (the rest of the tick waits for it).
  bool StepDegas();
  void StepHard2Degas();
  // The valve pulse, then `wait`, then the tick goes on at `resume`.
  void StartPulse(TStage resume, std::chrono::milliseconds wait);
  std::uint16_t PowerInputs() const;
  std::int16_t VacStatus(int index) const;
  bool IosReady() const;
  bool Passed(Clock::time_point deadline) const { return now_() > deadline; }
  base::Status DebugOnly(TVacList list, int index) const;

  TPorts p_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  std::function<base::Status(const std::string&)> simulateKeyword_;
  std::function<void(int, int)> simulateStatus_;
  std::function<void(std::uint32_t)> alarmBits_;

  int degasStep_ = 0;
  int hard2DegasStep_ = 0;
  int ventStep_ = 0;
  Clock::time_point degasDeadline_{};
  Clock::time_point ventDeadline_{};
  bool pending_ = false;       // a pulse or wait runs; every sequence holds
  bool evacFollowUp_ = false;  // this tick's follow-up, finished after its pulse
  TVacuumSequenceView view_;
};

}  // namespace tarvel::services
