// THard3Services: the Hard3 page's headless part.
//
// Board-change check: on every phase-4 step it takes the board-changed flag of each of the 16
// Hard3 boards (all of them, so every raised flag is cleared) and asks the controller for the
// Hard3 status once when any board has become present since the last step.
// It owns the Hard3 page's settings (the magnification reference grid and the wobbler
// address) that the automation object shares.
//
// Constant data (machine types other than 1): the phase-3 step presses " Load " (the board
// constants are read from Hard3Const.Txt in the machine's data folder and the download starts
// from the first constant) and copies the optics unit's constants into the monitor record. Each
// phase-4 step counts a settled machine-data report (from the second on the files are written
// again) and, while " Load " is down, sends the next file constant that differs from the
// controller's; when none is left it writes the IOS DACs and the EOS set values from the
// constants and releases " Load ". A file that cannot be read whole (cut short, a bad line)
// starts no download: " Load " is released and the reason is kept in ConstStatus(). Without a
// file nothing is downloaded; the files are written from the controller's constants once its
// machine data has settled, so a first start sends nothing and stores no constant it never had.
//
// DAC loop check: Start binds the DAC address (unit, channel) and the interval; every main tick
// past the deadline the value steps by one, wrapping at the chosen bit width, and is written to
// that address. A unit or kind chosen on the page while it runs stops it.
//
// Borrowed: the hub (its models, records, configuration and debug flag), the Hard3 model and the
// command catalogue; all must outlive the service. Main thread only.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/status.h"
#include "services/hard3_settings.h"

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::model {
class TOrvoHard3Info;
}
namespace tarvel::link {
class TOrvoCommands;
}

namespace tarvel::services {

class THard3Services : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  // Channel kinds of the Data page's kind box, by index.
  enum Kind : int { kAdc = 0, kDac = 1, kDi = 2, kDo = 3, kConst = 4, kRevision = 5 };
  static constexpr int kUnits = 16;
  static constexpr int kChannelsPerUnit = 256;
  // The longest DAC loop interval taken, in seconds (a day).
  static constexpr double kMaxLoopSeconds = 86400.0;

  THard3Services(hub::TSocketHub& hub, model::TOrvoHard3Info& hard3, link::TOrvoCommands& commands);

  TMagRefTable& Settings() { return settings_; }

  // ---- constant data
  // " Load " pressed (down) or released, with its action. Down reads the constant file and
  // restarts the download; a failed read releases it again and is returned.
  base::Status PressLoad(bool down);
  bool LoadDown() const { return loadDown_; }
  // " Save ": the constants into Hard3Const.Txt and Hard3Const2.Txt (replaced whole); refused
  // while " Load " is down.
  base::Status Save();
  // True while a load found no file and the files wait for the controller's constants.
  bool FilesPending() const { return filesPending_; }
  // The settled machine-data reports counted by the update, shown "%.9d".
  int UpdateCount() const { return updateCount_; }
  // What the last load, save or download said; empty when all went well.
  const std::string& ConstStatus() const { return constStatus_; }

  // ---- Data page
  // "Data Set" for a DAC, DO or Const channel: address = unit * 256 + channel. In debug mode a DAC
  // or DO value goes into the model's images and nothing is sent. Other kinds, a unit outside
  // 0..15, a channel outside 0..255 or a value outside 0..0xFFFF are refused.
  base::Status DataSet(int unit, int kind, int channel, std::int64_t value);
  base::Status ConstSet(int unit, int channel, double value);

  // ---- DAC loop check
  // Starts on DAC channel (unit, channel) from `value`, one step every `intervalSeconds` (> 0),
  // wrapping at 2^bits (bits 8, 12 or 14). Anything else is refused and nothing runs.
  base::Status StartDacCheck(int unit, int kind, int channel, std::int64_t value,
                             double intervalSeconds, int bits);
  void StopDacCheck();
  bool DacCheckRunning() const { return dacCheck_.has_value(); }
  // The value the loop wrote last ("%.4x" on the page); 0 when never started.
  int DacCheckValue() const { return dacValue_; }
  int DacCheckAddress() const { return dacCheck_ ? dacCheck_->address : -1; }
  // The page's unit or kind selection: a change away from the bound one stops the loop.
  void SelectionChanged(int unit, int kind);
  // One main tick at `now`: steps the loop when its deadline has passed.
  void DacCheckTick(Clock::time_point now);

  // ---- wobbler
  // Down: mode 1 on (unit, channel) with interval (10 ms units), step, min and max (0..0xFFFF),
  // the address remembered. Up: mode 0 on the remembered address.
  base::Status StartWobbler(int unit, int channel, int interval, int step, int min, int max);
  base::Status StopWobbler();
  int WobblerAddress() const { return settings_.WobblerAddress(); }

  // ---- bipolar output
  // Polarity 0: bit 0x400 of output 772 reset, DAC 797 = 0, DAC 798 = x (clamped 0..5 V) scaled to
  // 0..4095; polarity 1: the bit set, DAC 798 = 0, DAC 797 = x (clamped -10..0 V) scaled; any other
  // polarity: DAC 798 = 0. A NaN value sends nothing.
  base::Status SetBipolarOutput(int polarity, double volts);
  // The DAC count for a clamped value: rounded, 0..4095.
  static int BipolarCount(int polarity, double volts);

  // The hub's steps, public so tests can name them.
  void Phase3Step();
  void Phase4Step();

 private:
  struct DacCheck {
    int unit = 0;
    int channel = 0;
    int address = 0;
    int limit = 0x1000;
    Clock::duration interval{};
    Clock::time_point deadline{};
  };

  void ConstantUpdate();
  void FinishDownload();
  void StoreOpticsConstants();
  base::Status WriteDac(int unit, int channel, int value);
  std::string DataDir() const;

  hub::TSocketHub& hub_;
  model::TOrvoHard3Info& hard3_;
  link::TOrvoCommands& commands_;
  TMagRefTable settings_;

  bool loadDown_ = false;
  bool savePending_ = false;   // a settled report asked for a save while " Load " was down
  bool filesPending_ = false;  // no file at the last load: written at the next settled report
  int updateCount_ = 0;
  std::string constStatus_;
  std::optional<DacCheck> dacCheck_;
  int dacValue_ = 0;
};

}  // namespace tarvel::services
