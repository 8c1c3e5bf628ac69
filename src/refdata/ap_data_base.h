// TApDataBase: the aperture control tables, one per acceleration voltage, each holding the 20
// apertures with their optics setting and position.
//
// The tables live in the alias files of the two machine lines (table_store.h). A line is prepared
// when its file "<alias>.sqlite" is in the data directory, when it is the start machine type's,
// and when the machine type is first switched to it. Preparing brings every table of the line
// into shape in one transaction per table: a missing table is created with the columns of its
// line and its 20 default rows; an ORVO table without the alignment columns gets them, 0 in every
// row; an ORVO table missing some aperture numbers gets their default rows (rows already there
// keep their values).
//
// A file that fails its check holds calibrated rows that no default can stand for: it is left as
// it is (never moved, never re-created with defaults), the failure goes to the reporter as an
// alarm-level line naming the file, and every read of that line fails, so the aperture
// controller refuses changes. Each later read tries the file again, so a good copy put in its
// place serves without a restart.
//
// Value reads one real of the selected table in the machine type's alias. Aperture numbers
// outside 0..19 are refused; the alignment columns read 0.0 from tables that lack them (the PADO
// line's). Failures return a Status and go to the reporter. Main thread only.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "refdata/table_store.h"

namespace tarvel::refdata {

class TApDataBase {
 public:
  using Reporter = std::function<void(const std::string&)>;
  static constexpr int kTableCount = 9;
  static constexpr int kApertureCount = 20;
  // By table index, the index ISockHard3.SetRefAccV computes.
  static constexpr std::array<const char*, kTableCount> kTableNames = {
      "ApCtrl5kV.db",    "ApCtrl10kV.db", "ApCtrl15kV.db", "ApCtrl20kV.db", "ApCtrl25kV.db",
      "ApOpticsCtrl.db", "ApCtrl_1kV.db", "ApCtrl_2kV.db", "ApCtrl_3kV.db"};
  static constexpr std::array<double, kTableCount> kTableVoltages = {5,  10, 15, 20, 25,
                                                                     30, 1,  2,  3};

  // The start of an alarm-level reporter line: a table file that cannot serve.
  static constexpr const char* kAlarmPrefix = "ALARM: ";

  // Prepares the lines of the existing alias files and the start machine type's line; failures
  // are reported, and the tables that could be prepared serve. An empty `dataDir` (no data
  // folder) prepares nothing: every read then fails with a status.
  TApDataBase(std::filesystem::path dataDir, Reporter report, int startMachineType = 1);
  ~TApDataBase();
  TApDataBase(const TApDataBase&) = delete;
  TApDataBase& operator=(const TApDataBase&) = delete;

  // Ok, or the first failure of the preparation.
  const base::Status& PrepareStatus() const { return prepareStatus_; }

  // 2 reads the PADO line's alias, any other value the ORVO line's; the start machine type
  // until set. Switching to a line not prepared yet prepares it.
  int MachineType() const { return machineType_; }
  void SetMachineType(int type);

  // Index 0..8 selects that table; any other index changes nothing and returns false.
  bool Select(int index);
  int SelectedIndex() const { return selected_; }
  const char* SelectedTable() const { return kTableNames[selected_]; }

  // The real in `column` of aperture n of the selected table.
  base::Result<double> Value(const std::string& column, int n);
  // Several columns of one row at once, in the order asked.
  base::Result<std::vector<double>> Values(const std::vector<std::string>& columns, int n);

  // The column names of a table of each line, in order.
  static std::vector<TFieldDef> Columns(bool withAlignment);

 private:
  // `quiet`: a retry of a line that failed before says only that it serves again.
  base::Status PrepareLine(int machineType, bool quiet = false);
  base::Status PrepareTable(TTableStore& store, int machineType, int index);
  TTableStore* Store(int machineType);

  std::filesystem::path dataDir_;
  Reporter report_;
  int machineType_ = 1;
  int selected_ = 5;  // the 30 kV table until a voltage is chosen
  std::unique_ptr<TTableStore> orvo_;
  std::unique_ptr<TTableStore> pado_;
  std::array<bool, 2> tried_{};  // by line (ORVO, PADO): preparation ran at least once
  base::Status prepareStatus_;
};

}  // namespace tarvel::refdata
