// TApDataBase: the aperture control tables, one per acceleration voltage, each holding the 20
// apertures with their optics setting and position.
//
// The tables live in the alias files of the two machine lines (table_store.h). The PADO line's
// alias exists when its file "PadoDataBase.sqlite" is in the data directory; the ORVO line's when
// its file is, or when the PADO line's is not (a fresh installation is the ORVO line). Preparing,
// at construction, brings every table of each existing alias into shape in one transaction per
// table: a missing table is created with the columns of its line and its 20 default rows; an
// ORVO table without the alignment columns gets them, 0 in every row; an ORVO table missing some
// aperture numbers gets their default rows (rows already there keep their values).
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

  // Prepares every table of each existing alias; failures are reported, and the tables that
  // could be prepared serve. An empty `dataDir` (no data folder) prepares nothing: every read
  // then fails with a status.
  TApDataBase(std::filesystem::path dataDir, Reporter report);
  ~TApDataBase();
  TApDataBase(const TApDataBase&) = delete;
  TApDataBase& operator=(const TApDataBase&) = delete;

  // Ok, or the first failure of the preparation.
  const base::Status& PrepareStatus() const { return prepareStatus_; }

  // 2 reads the PADO line's alias, any other value the ORVO line's. Preparation leaves it at the
  // line prepared last.
  int MachineType() const { return machineType_; }
  void SetMachineType(int type) { machineType_ = type == 2 ? 2 : 1; }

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
  base::Status PrepareLine(int machineType);
  base::Status PrepareTable(TTableStore& store, int machineType, int index);
  TTableStore* Store(int machineType);

  std::filesystem::path dataDir_;
  Reporter report_;
  int machineType_ = 1;
  int selected_ = 5;  // the 30 kV table until a voltage is chosen
  std::unique_ptr<TTableStore> orvo_;
  std::unique_ptr<TTableStore> pado_;
  base::Status prepareStatus_;
};

}  // namespace tarvel::refdata
