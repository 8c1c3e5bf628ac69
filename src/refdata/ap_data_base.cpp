/*
 * Keeps the aperture tables of the two machine lines, each line in its own table-store file, and
 * reads optics values from them. The constructor and SetMachineType call PrepareLine, which opens
 * a line's file (refusing a damaged one) and runs PrepareTable on each of the nine tables.
 * PrepareTable creates missing tables, adds alignment columns and appends DefaultRow rows inside
 * one transaction per table. Values reads the selected table of the current machine type, quietly
 * retries PrepareLine while that line has no store, and gives 0.0 for alignment columns a table
 * lacks. tried_ lets SetMachineType prepare a line at most once; only Values retries a line
 * afterwards.
 */
#include "refdata/ap_data_base.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace tarvel::refdata {
namespace {

constexpr const char* kKey = "AP-No";
// Only the first name is checked to tell whether a table has the alignment set; the rest are added
// one by one where missing.
constexpr std::array<const char*, 8> kAlignColumns = {
    "Align1-ShiftX", "Align1-ShiftY", "Align1-TiltX", "Align1-TiltY",
    "Align2-ShiftX", "Align2-ShiftY", "Align2-TiltX", "Align2-TiltY"};
// Columns skips the trailing nullptr, so 19 real columns follow AP-No and Low-Cur. DefaultRow's 19
// values must stay in this order.
constexpr std::array<const char*, 20> kRealColumns = {
    "C.L.",   "O.L.C",  "O.L.F",  "O.L.S.F",      "StigmaX",      "StigmaY",      "ShiftX",
    "ShiftY", "AlignX", "AlignY", "Contrast",     "Brightness",   "ProbeCurrent", "Beam Size",
    "AccV",   "Ibm",    "FilW",   "AP-X address", "AP-Y address", nullptr};

bool IsAlignColumn(const std::string& c) {
  return std::find(kAlignColumns.begin(), kAlignColumns.end(), c) != kAlignColumns.end();
}

// The values of one default row, in the order of Columns(withAlignment).
TRow DefaultRow(int machineType, int n, double voltage, bool withAlignment) {
  // ORVO defaults use the same probe, beam and AP-X for every aperture, and the table's own
  // voltage as AccV.
  double probe = 1.0, beam = 4.0, apX = 12500, ibm = 0.6, accV = voltage;
  if (machineType == 2) {
    // Probe currents and beam sizes fall in steps while AP-X rises in pairs; rows past the
    // tenth repeat the tenth.
    static constexpr double kProbe[10] = {3000, 500, 1000, 70, 300, 20, 80, 15, 5, 1};
    static constexpr double kBeam[10] = {500, 150, 200, 40, 100, 20, 40, 15, 8, 4};
    static constexpr double kApX[10] = {0, 0, 5000, 5000, 7500, 7500, 10000, 10000, 12500, 12500};
    // n runs 0..19, so k caps at 9. For example, n = 3 gives probe 70, beam 40, AP-X 5000 and Ibm
    // 0.6 (k is odd). Every PADO row gets AccV 30, whatever the table's voltage.
    const int k = std::min(n, 9);
    probe = kProbe[k];
    beam = kBeam[k];
    apX = kApX[k];
    ibm = k % 2 == 0 ? 0.8 : 0.6;
    accV = 30;
  }
  TRow row;
  // 2 key fields, 19 reals and 8 alignment columns.
  row.reserve(29);
  row.emplace_back(std::int64_t{n});
  row.emplace_back(std::int64_t{0});
  // Order: C.L., O.L.C, O.L.F and O.L.S.F, then eight zeros for StigmaX through Brightness, then
  // ProbeCurrent, Beam Size, AccV, Ibm, FilW, AP-X address and AP-Y address.
  const double values[19] = {9.3, 9.3, 5.0,   5.0,  0,    0,   0,   0,   0,   0,
                             0,   0,   probe, beam, accV, ibm, 1.0, apX, 2500};
  for (double v : values) row.emplace_back(v);
  if (withAlignment)
    for (std::size_t i = 0; i < kAlignColumns.size(); ++i) row.emplace_back(0.0);
  return row;
}

std::vector<std::string> Names(const std::vector<TFieldDef>& defs) {
  std::vector<std::string> n;
  for (const TFieldDef& d : defs) n.push_back(d.name);
  return n;
}

}  // namespace

// The key and Low-Cur come first, then the reals of kRealColumns, and for the ORVO line the eight
// alignment columns last. DefaultRow and the Append in PrepareTable rely on this order.
std::vector<TFieldDef> TApDataBase::Columns(bool withAlignment) {
  std::vector<TFieldDef> c{{kKey, TFieldType::kInteger, 0}, {"Low-Cur", TFieldType::kBoolean, 0}};
  for (const char* r : kRealColumns)
    if (r) c.push_back({r, TFieldType::kReal, 0});
  if (withAlignment)
    for (const char* a : kAlignColumns) c.push_back({a, TFieldType::kReal, 0});
  return c;
}

TApDataBase::TApDataBase(std::filesystem::path dataDir, Reporter report, int startMachineType)
    : dataDir_(std::move(dataDir)), report_(std::move(report)) {
  // Any type but 2 counts as the ORVO line (1).
  const int start = startMachineType == 2 ? 2 : 1;
  if (dataDir_.empty()) {
    // Without a data folder there is nowhere to keep the tables; never the current directory.
    prepareStatus_ = base::Status::Unavailable("aperture tables: no data folder");
    report_(prepareStatus_.message());
    machineType_ = start;
    return;
  }
  std::error_code ec;
  // A line other than the start one is prepared only when its file already exists. An error from
  // exists leaves ec set and counts as absent.
  const bool pado = start == 2 || std::filesystem::exists(AliasFile(dataDir_, AliasOf(2)), ec);
  const bool orvo = start == 1 || std::filesystem::exists(AliasFile(dataDir_, AliasOf(1)), ec);
  // PADO is prepared first, so when both lines fail its failure is the one kept in prepareStatus_.
  if (pado) {
    base::Status st = PrepareLine(2);
    if (!st.ok() && prepareStatus_.ok()) prepareStatus_ = st;
  }
  if (orvo) {
    base::Status st = PrepareLine(1);
    if (!st.ok() && prepareStatus_.ok()) prepareStatus_ = st;
  }
  machineType_ = start;
}

void TApDataBase::SetMachineType(int type) {
  // The result is dropped because PrepareLine reports its own failures. A line that already failed
  // is retried only by Values.
  machineType_ = type == 2 ? 2 : 1;
  // A line met for the first time gets its tables now, not at the next start.
  if (!dataDir_.empty() && !tried_[machineType_ == 2 ? 1 : 0]) (void)PrepareLine(machineType_);
}

TApDataBase::~TApDataBase() = default;

TTableStore* TApDataBase::Store(int machineType) {
  return machineType == 2 ? pado_.get() : orvo_.get();
}

base::Status TApDataBase::PrepareLine(int machineType, bool quiet) {
  // Set before opening, so a line whose file fails still counts as tried and SetMachineType does
  // not open it again.
  tried_[machineType == 2 ? 1 : 0] = true;
  const std::filesystem::path file = AliasFile(dataDir_, AliasOf(machineType));
  // Never moved aside: the file may hold calibrated rows (table_store.h).
  base::Result<std::unique_ptr<TTableStore>> store = TTableStore::Open(file, TOnDamage::kRefuse);
  if (!store.ok()) {
    // A quiet retry from Values reports nothing on failure, so repeated reads of a broken file do
    // not flood the reporter.
    if (quiet) return store.status();
    if (store.status().code() == base::Status::Code::kCorrupt) {
      report_(std::string(kAlarmPrefix) + "aperture tables: " + store.status().message() +
              "; no default rows are made, and aperture changes of the " + AliasOf(machineType) +
              " line are refused until a good " + file.filename().string() + " is in place");
    } else {
      report_("aperture tables: " + store.status().message());
    }
    return store.status();
  }
  if (quiet) report_("aperture tables: " + file.string() + " serves again");
  (machineType == 2 ? pado_ : orvo_) = std::move(*store);
  // Every table is prepared even after one fails. The store stays in place, so the tables that did
  // prepare serve, and only the first failure is returned.
  base::Status first;
  for (int i = 0; i < kTableCount; ++i) {
    base::Status st = PrepareTable(*Store(machineType), machineType, i);
    if (!st.ok()) {
      report_("aperture tables: " + std::string(kTableNames[i]) + ": " + st.message());
      if (first.ok()) first = st;
    }
  }
  return first;
}

base::Status TApDataBase::PrepareTable(TTableStore& store, int machineType, int index) {
  const std::string table = kTableNames[index];
  const bool orvo = machineType != 2;
  base::Result<bool> exists = store.TableExists(table);
  if (!exists.ok()) return exists.status();
  std::vector<std::string> columns;
  std::set<std::int64_t> present;
  // Only an existing table has keys to read; a new one gets every aperture 0..19.
  if (*exists) {
    base::Result<std::vector<std::string>> cols = store.Columns(table);
    if (!cols.ok()) return cols.status();
    columns = *cols;
    if (std::find(columns.begin(), columns.end(), kKey) == columns.end())
      return base::Status::Corrupt("the table has no \"AP-No\" column");
    base::Result<std::vector<TRow>> keys = store.Rows(table, {kKey}, kKey);
    if (!keys.ok()) return keys.status();
    // A key stored as a real (a table made elsewhere) still names its aperture.
    for (const TRow& r : *keys)
      if (!std::holds_alternative<std::monostate>(r[0]) &&
          !std::holds_alternative<std::string>(r[0]))
        present.insert(AsInteger(r[0]));
  }
  // Only Align1-ShiftX is looked for; when it is present the table counts as aligned.
  const bool hasAlign =
      std::find(columns.begin(), columns.end(), kAlignColumns[0]) != columns.end();
  // Only existing ORVO tables get alignment columns added; new ORVO tables are created with them.
  const bool addAlign = *exists && orvo && !hasAlign;
  // The PADO line only fills the tables it creates.
  std::vector<int> missing;
  if (!*exists || orvo) {
    for (int n = 0; n < kApertureCount; ++n)
      if (!present.count(n)) missing.push_back(n);
  }
  // When there is nothing to change, no transaction is begun and nothing is written, so a
  // read-only file already in shape still serves.
  if (*exists && !addAlign && missing.empty()) return base::Status::Ok();

  TStoreTransaction t(store);
  if (!t.Began().ok()) return t.Began();
  if (!*exists) {
    if (base::Status st = store.CreateTable({table, Columns(orvo), kKey}); !st.ok()) return st;
  }
  if (addAlign) {
    for (const char* a : kAlignColumns) {
      // Alignment columns already present are skipped, so a table holding only some of them gets
      // the rest.
      if (std::find(columns.begin(), columns.end(), a) != columns.end()) continue;
      if (base::Status st = store.AddColumn(table, {a, TFieldType::kReal, 0}, 0.0); !st.ok())
        return st;
    }
  }
  // Existing PADO tables never reach Append because missing is empty for them. A PADO append
  // therefore always goes to a table created without alignment columns.
  const bool withAlign = orvo;
  const std::vector<std::string> names = Names(Columns(withAlign));
  for (int n : missing) {
    base::Status st =
        store.Append(table, names, DefaultRow(machineType, n, kTableVoltages[index], withAlign));
    if (!st.ok()) return st;
  }
  return t.Commit();
}

bool TApDataBase::Select(int index) {
  if (index < 0 || index >= kTableCount) return false;
  selected_ = index;
  return true;
}

base::Result<double> TApDataBase::Value(const std::string& column, int n) {
  base::Result<std::vector<double>> v = Values({column}, n);
  if (!v.ok()) return v.status();
  return (*v)[0];
}

base::Result<std::vector<double>> TApDataBase::Values(const std::vector<std::string>& columns,
                                                      int n) {
  // This is checked before any retry of the store.
  if (n < 0 || n >= kApertureCount) {
    return base::Status::OutOfRange("aperture number " + std::to_string(n) + " is outside 0..19");
  }
  TTableStore* store = Store(machineType_);
  // An empty data folder never retries; the line then fails with Unavailable below.
  if (!store && !dataDir_.empty()) {
    // The file failed before: try it again, so a good copy put in place serves at once.
    base::Status again = PrepareLine(machineType_, true);
    store = Store(machineType_);
    if (!store) {
      return again.InContext("aperture tables: the " + AliasOf(machineType_) +
                             " tables cannot serve");
    }
  }
  if (!store) {
    return base::Status::Unavailable("aperture tables: the " + AliasOf(machineType_) +
                                     " tables are not prepared");
  }
  const std::string table = SelectedTable();
  base::Result<std::vector<std::string>> have = store->Columns(table);
  if (!have.ok()) return have.status();
  // Columns the table lacks: the alignment columns read 0.0, any other is an error.
  std::vector<std::string> asked;
  for (const std::string& c : columns) {
    if (std::find(have->begin(), have->end(), c) != have->end()) {
      asked.push_back(c);
    } else if (!IsAlignColumn(c)) {
      return base::Status::NotFound(table + " has no column \"" + c + "\"");
    }
  }
  // Columns left out of asked keep 0.0. When every column asked is an absent alignment column, the
  // row is never read, so whether aperture n exists is not checked.
  std::vector<double> out(columns.size(), 0.0);
  if (asked.empty()) return out;
  base::Result<std::optional<TRow>> row = store->Find(table, kKey, std::int64_t{n}, asked);
  if (!row.ok()) return row.status();
  if (!*row) return base::Status::NotFound(table + " has no aperture " + std::to_string(n));
  // asked keeps the order of columns, so k walks it alongside. For example, on a PADO table,
  // {"C.L.", "Align1-ShiftX", "AccV"} gives asked {"C.L.", "AccV"}, and out becomes {row[0], 0.0,
  // row[1]}.
  std::size_t k = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (k < asked.size() && asked[k] == columns[i]) out[i] = AsReal((**row)[k++]);
  }
  return out;
}

}  // namespace tarvel::refdata
