// TTableStore: the keyed table store the reference tables live in, one SQLite file per database
// alias ("OrvoDataBase" -> <data directory>/OrvoDataBase.sqlite).
//
// A thin layer over SQLite's C API with only what the reference tables need: create a table from
// field definitions and a primary unique key, test for it, drop it, add a column, count rows,
// find, append, update and delete by exact key, and walk the rows in key order. Every statement
// runs in SQLite's own transaction (or in a TStoreTransaction), so a failure leaves what was
// stored intact.
//
// Opening never loses a file. One that is not a database or fails SQLite's quick check is
// refused as Corrupt and left exactly as it is: an alias file holds calibrated aperture rows
// beside texts the system can rebuild, and a fresh file in its place would let the defaults
// take over. Only a caller that can rebuild every table the file may hold asks for
// TOnDamage::kSetAside, which renames the file aside ("<file>.corrupt", "<file>.corrupt-2", ...)
// and starts a fresh one; Notice() says so. A file we may not write (no write bit, or
// access(W_OK) says no) is opened read-only (as a read-only file is on the original platform,
// whoever runs the server), and writes then fail with a clear status. A file locked by another
// process is waited for at most kBusyTimeoutMs, then reported busy.
//
// Texts are stored as the bytes given (CP932), bound as TEXT without conversion: this system
// reads them back byte for byte, but another program reading the file as UTF-8 sees the CP932
// bytes of any non-ASCII text. Not copyable; main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/status.h"

struct sqlite3;

namespace tarvel::refdata {

enum class TFieldType { kInteger, kString, kReal, kBoolean, kDateTime };

struct TFieldDef {
  std::string name;
  TFieldType type = TFieldType::kInteger;
  int size = 0;  // strings only: the declared length
};

struct TTableDef {
  std::string name;
  std::vector<TFieldDef> fields;
  std::string key;  // the field of the primary unique index
};

// A cell: null, an integer (also booleans), a real (also date-times) or text bytes.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using TRow = std::vector<TValue>;

// A cell as a real (integers convert; null and text read as 0.0), as text (null reads ""), as
// an integer (reals truncate and saturate; null and text read as 0).
double AsReal(const TValue& v);
std::string AsText(const TValue& v);
std::int64_t AsInteger(const TValue& v);

// The file that stands for a database alias in a data directory.
std::filesystem::path AliasFile(const std::filesystem::path& dataDir, const std::string& alias);
// "PadoDataBase" for machine type 2, "OrvoDataBase" for every other.
std::string AliasOf(int machineType);

// What opening does with a file that fails its check.
enum class TOnDamage {
  kRefuse,    // report Corrupt, leave the file as it is
  kSetAside,  // rename it aside and start a fresh file (the caller rebuilds every table)
};

class TTableStore {
 public:
  static constexpr int kBusyTimeoutMs = 100;

  // Opens (creating when missing) the database file.
  static base::Result<std::unique_ptr<TTableStore>> Open(const std::filesystem::path& file,
                                                         TOnDamage onDamage = TOnDamage::kRefuse);
  ~TTableStore();
  TTableStore(const TTableStore&) = delete;
  TTableStore& operator=(const TTableStore&) = delete;

  const std::filesystem::path& File() const { return file_; }
  bool ReadOnly() const { return readOnly_; }
  // What opening had to do besides opening (a corrupt file kept aside); empty otherwise.
  const std::string& Notice() const { return notice_; }

  base::Result<bool> TableExists(const std::string& table);
  // The table's column names in their order.
  base::Result<std::vector<std::string>> Columns(const std::string& table);
  // True when the table has exactly the columns of `def`, in order, with their storage types,
  // and `def.key` as its one primary key column.
  base::Result<bool> HasShape(const TTableDef& def);
  base::Status CreateTable(const TTableDef& def);
  base::Status DeleteTable(const std::string& table);
  // Adds a column; every existing row gets `fill`.
  base::Status AddColumn(const std::string& table, const TFieldDef& field, const TValue& fill);
  base::Result<std::int64_t> RowCount(const std::string& table);

  // The `columns` of the row whose `keyColumn` equals `key`; nullopt when there is none.
  base::Result<std::optional<TRow>> Find(const std::string& table, const std::string& keyColumn,
                                         const TValue& key,
                                         const std::vector<std::string>& columns);
  // A duplicate key is refused (the row already there is kept).
  base::Status Append(const std::string& table, const std::vector<std::string>& columns,
                      const TRow& row);
  // Writes `columns` of the row with that key; false when there is none.
  base::Result<bool> Update(const std::string& table, const std::string& keyColumn,
                            const TValue& key, const std::vector<std::string>& columns,
                            const TRow& row);
  base::Result<bool> Delete(const std::string& table, const std::string& keyColumn,
                            const TValue& key);
  // Every row's `columns`, in ascending order of `orderColumn`.
  base::Result<std::vector<TRow>> Rows(const std::string& table,
                                       const std::vector<std::string>& columns,
                                       const std::string& orderColumn);

  // True between a BEGIN and its COMMIT or ROLLBACK.
  bool InTransaction() const;

  // A statement without results (BEGIN, COMMIT, a DELETE with a condition of the caller's).
  base::Status Execute(const std::string& sql);

 private:
  TTableStore(sqlite3* db, std::filesystem::path file, bool readOnly, std::string notice);
  base::Status Failure(const std::string& what) const;

  sqlite3* db_;
  std::filesystem::path file_;
  bool readOnly_;
  std::string notice_;
};

// Groups writes so that they land together or not at all: rolled back unless Commit succeeded.
// Opened inside another transaction it joins that one.
class TStoreTransaction {
 public:
  explicit TStoreTransaction(TTableStore& store);
  ~TStoreTransaction();
  TStoreTransaction(const TStoreTransaction&) = delete;
  TStoreTransaction& operator=(const TStoreTransaction&) = delete;

  const base::Status& Began() const { return began_; }
  base::Status Commit();

 private:
  TTableStore& store_;
  base::Status began_;
  bool open_ = false;
};

// A name quoted for SQL ("AP-No" -> "\"AP-No\"").
std::string QuoteName(const std::string& name);

}  // namespace tarvel::refdata
