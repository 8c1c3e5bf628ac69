/*
 * Keeps reference-data tables in one SQLite file and maps the TValue variant (integer, real,
 * string or empty) to and from SQLite columns. Open checks that the file is writable and runs an
 * integrity check through OpenChecked. If the file is damaged, it is moved aside together with its
 * journal files and a fresh file is opened, unless the caller chose to refuse; the reason is kept
 * as a notice. Each table method quotes identifiers with QuoteName, binds values as parameters,
 * runs them through the scoped Statement and turns SQLite errors into base::Status kinds through
 * Failure. TStoreTransaction wraps BEGIN IMMEDIATE and COMMIT, and it joins an enclosing
 * transaction rather than nesting inside it.
 */
#include "refdata/table_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace tarvel::refdata {
namespace {

// One prepared statement, finalised on every path.
class Statement {
 public:
  // rc_ keeps the prepare result. An empty or all-whitespace SQL string prepares with SQLITE_OK
  // but leaves stmt_ null, so Prepared checks both.
  Statement(sqlite3* db, const std::string& sql) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  // Finalising a null statement does nothing, so a failed prepare needs no special case. Callers
  // return Failure(...) before this runs, so the error message is read before finalize can change
  // it.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Prepared() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // Parameter indexes start at 1. Text is bound with SQLITE_TRANSIENT, so SQLite copies it and the
  // string may go away before the statement steps. Any variant alternative other than integer,
  // real or string binds SQL NULL.
  bool Bind(int i, const TValue& v) {
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt_, i, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt_, i, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      rc = sqlite3_bind_text64(stmt_, i, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt_, i);
    }
    return rc == SQLITE_OK;
  }

  // Column indexes start at 0. TEXT and BLOB both come back as std::string. The bytes are fetched
  // before their length, the order SQLite asks for. A NULL pointer or a zero length gives an empty
  // string, and SQL NULL gives monostate.
  TValue Column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
      case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, i);
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        const int n = sqlite3_column_bytes(stmt_, i);
        return p && n > 0 ? std::string(p, static_cast<std::size_t>(n)) : std::string();
      }
      default:
        return std::monostate{};
    }
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// HasShape compares the declared column type against this text. Changing a mapping here makes
// existing tables report a different shape. Booleans are stored as INTEGER and date-times as REAL.
// The last return covers enum values outside the listed cases.
const char* SqlType(const TFieldDef& f) {
  switch (f.type) {
    case TFieldType::kInteger:
    case TFieldType::kBoolean:
      return "INTEGER";
    case TFieldType::kString:
      return "TEXT";
    case TFieldType::kReal:
    case TFieldType::kDateTime:
      return "REAL";
  }
  return "TEXT";
}

// Joins quoted names with ", ", so {a, b} becomes "a", "b". An empty list gives an empty string.
std::string ColumnList(const std::vector<std::string>& columns) {
  std::string s;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) s += ", ";
    s += QuoteName(columns[i]);
  }
  return s;
}

// A file without any write bit is read-only even for a privileged user (the read-only attribute
// of the original platform); otherwise the effective user's permission decides, so another
// user's 0644 file is opened read-only rather than failing at the first write.
bool WritableFile(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return true;  // a new file is created writable
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  // AT_EACCESS tests with the effective user and group IDs, not the real ones.
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// The first free "<file>.corrupt", "<file>.corrupt-2", ... name; nullopt when none is free or
// the folder cannot be read.
std::optional<std::filesystem::path> AsideName(const std::filesystem::path& file) {
  // Tries at most 9999 names. A file error while checking a name ends the search, so a name is
  // never picked without knowing it is free.
  for (int n = 1; n < 10000; ++n) {
    std::filesystem::path aside = file;
    aside += n == 1 ? std::string(".corrupt") : ".corrupt-" + std::to_string(n);
    std::error_code ec;
    const bool taken = std::filesystem::exists(aside, ec);
    if (ec) return std::nullopt;
    if (!taken) return aside;
  }
  return std::nullopt;
}

// Opens and checks; *corrupt tells a damaged file from a failure to open at all.
base::Result<sqlite3*> OpenChecked(const std::filesystem::path& file, bool readOnly,
                                   bool* corrupt) {
  *corrupt = false;
  sqlite3* db = nullptr;
  // A read-only open never creates the file, while a writable open creates it if it is missing.
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // When sqlite3_open_v2 fails it may still allocate a handle that carries the message. That
    // handle must be closed either way, and closing null is harmless.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return base::Status::IOError("table store " + file.string() + ": cannot open: " + msg);
  }
  // Extended codes give the detailed reason. That is why primary below masks with 0xff to get the
  // base code, for example SQLITE_CORRUPT out of one of its extended variants.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, TTableStore::kBusyTimeoutMs);
  sqlite3_stmt* stmt = nullptr;
  // quick_check returns a single row reading "ok" when the file is sound. Otherwise the first row
  // describes the damage, and that text becomes the Corrupt message.
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
  std::string verdict;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(stmt, 0);
      verdict = t ? reinterpret_cast<const char*>(t) : "";
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  const int primary = rc & 0xff;
  if (rc == SQLITE_OK && verdict == "ok") return db;
  std::string msg = rc == SQLITE_OK ? verdict : sqlite3_errmsg(db);
  sqlite3_close(db);
  // A check that ran but did not answer "ok", or an error code meaning the file is not a database
  // or is corrupt, counts as damage. Only these outcomes set *corrupt, so Open moves aside only
  // truly damaged files and never locked or unreadable ones.
  if (rc == SQLITE_OK || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    *corrupt = true;
    return base::Status::Corrupt("table store " + file.string() + " is damaged: " + msg);
  }
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    return base::Status::Busy("table store " + file.string() + " is locked: " + msg);
  return base::Status::IOError("table store " + file.string() + ": " + msg);
}

}  // namespace

// Strings and empty values read as 0.0.
double AsReal(const TValue& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

// Doubles go through std::to_string with six decimals, so 1.5 becomes "1.500000".
std::string AsText(const TValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

// The ±9.2e18 limits sit just inside the int64 range of about ±9.22e18, so the cast below never
// overflows. For example, 1e19 clamps to max and NaN gives 0. Other values truncate toward zero,
// so -2.9 gives -2.
std::int64_t AsInteger(const TValue& v) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isnan(*d)) return 0;
    if (*d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (*d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*d);
  }
  return 0;
}

std::filesystem::path AliasFile(const std::filesystem::path& dataDir, const std::string& alias) {
  return dataDir / (alias + ".sqlite");
}

std::string AliasOf(int machineType) {
  // Any value other than 2 gives the second alias.
  return machineType == 2 ? "PadoDataBase" : "OrvoDataBase";
}

// Wraps the name in double quotes and doubles any embedded double quote, so a"b becomes "a""b".
// This lets table and column names be placed straight into SQL text.
std::string QuoteName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

base::Result<std::unique_ptr<TTableStore>> TTableStore::Open(const std::filesystem::path& file,
                                                             TOnDamage onDamage) {
  // A file in no folder would land in whatever the current directory happens to be.
  if (file.parent_path().empty())
    return base::Status::Unavailable("table store " + file.string() + ": no data directory");
  // A file that does not exist yet counts as writable and is created by the open below.
  const bool readOnly = !WritableFile(file);
  bool corrupt = false;
  base::Result<sqlite3*> db = OpenChecked(file, readOnly, &corrupt);
  std::string notice;
  if (!db.ok() && corrupt) {
    // With kRefuse the damaged file is never touched, and the caller gets a Corrupt status.
    if (onDamage == TOnDamage::kRefuse) {
      return base::Status::Corrupt(db.status().message() + "; the file is left as it is");
    }
    if (readOnly) return db.status();  // a read-only file is not ours to move
    const std::optional<std::filesystem::path> found = AsideName(file);
    if (!found) {
      return base::Status::IOError(db.status().message() + "; no free name to keep it aside");
    }
    const std::filesystem::path& aside = *found;
    std::error_code ec;
    // If the rename fails, the open gives up and leaves the damaged file where it was.
    std::filesystem::rename(file, aside, ec);
    if (ec) {
      return base::Status::IOError(db.status().message() + "; cannot keep it aside as " +
                                   aside.string() + ": " + ec.message());
    }
    // A journal beside the damaged file belongs to it, not to the fresh one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      std::filesystem::path side = file;
      side += suffix;
      if (std::filesystem::exists(side, ec)) {
        std::filesystem::path sideAside = aside;
        sideAside += suffix;
        std::filesystem::rename(side, sideAside, ec);
      }
    }
    notice = db.status().message() + "; kept aside as " + aside.string() + ", a new one is used";
    // The fresh file is always opened writable, because a read-only damaged file already returned
    // above. If this second open fails, its status is returned and the notice is dropped.
    db = OpenChecked(file, false, &corrupt);
  }
  if (!db.ok()) return db.status();
  return std::unique_ptr<TTableStore>(new TTableStore(*db, file, readOnly, std::move(notice)));
}

TTableStore::TTableStore(sqlite3* db, std::filesystem::path file, bool readOnly, std::string notice)
    : db_(db), file_(std::move(file)), readOnly_(readOnly), notice_(std::move(notice)) {}

// Every Statement is local to one method, so no prepared statement is still alive when the handle
// is closed.
TTableStore::~TTableStore() {
  sqlite3_close(db_);
}

// Reads the connection's most recent error. It must be called directly after the failing SQLite
// call, before any other call on db_ overwrites the code. Constraint violations map to
// InvalidArgument and read-only refusals map to Unavailable.
base::Status TTableStore::Failure(const std::string& what) const {
  const int rc = sqlite3_extended_errcode(db_);
  const std::string msg =
      "table store " + file_.string() + ": " + what + ": " + sqlite3_errmsg(db_);
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return base::Status::Busy(msg);
    case SQLITE_READONLY:
      return base::Status::Unavailable(msg);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return base::Status::Corrupt(msg);
    case SQLITE_CONSTRAINT:
      return base::Status::InvalidArgument(msg);
    default:
      return base::Status::IOError(msg);
  }
}

base::Status TTableStore::Execute(const std::string& sql) {
  char* err = nullptr;
  // The error text sqlite3_exec allocates is freed, and the message comes from Failure. The SQL
  // itself serves as the description.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    return Failure(sql);
  }
  return base::Status::Ok();
}

bool TTableStore::InTransaction() const {
  // SQLite leaves autocommit mode while a BEGIN is active, so 0 means a transaction is open.
  return sqlite3_get_autocommit(db_) == 0;
}

base::Result<bool> TTableStore::TableExists(const std::string& table) {
  // A name that matches only an index or a view does not count as a table.
  Statement s(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  if (!s.Prepared() || !s.Bind(1, table)) return Failure("looking for table " + table);
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Failure("looking for table " + table);
}

base::Result<std::vector<std::string>> TTableStore::Columns(const std::string& table) {
  // A missing table gives no rows, so the result is an empty list rather than an error.
  Statement s(db_, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
  if (!s.Prepared() || !s.Bind(1, table)) return Failure("reading the columns of " + table);
  std::vector<std::string> names;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) names.push_back(AsText(s.Column(0)));
  if (rc != SQLITE_DONE) return Failure("reading the columns of " + table);
  return names;
}

base::Result<bool> TTableStore::HasShape(const TTableDef& def) {
  Statement s(db_, "SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid");
  if (!s.Prepared() || !s.Bind(1, def.name)) return Failure("reading the columns of " + def.name);
  std::size_t i = 0;
  bool same = true;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    // Extra columns in the file mark a mismatch. Stepping continues so the loop still ends on
    // SQLITE_DONE and a read error is still noticed.
    if (i >= def.fields.size()) {
      same = false;
      continue;
    }
    const TFieldDef& f = def.fields[i++];
    // The pk column is nonzero for primary-key members. The field named def.key must be the key,
    // and no other field may be.
    const bool key = AsInteger(s.Column(2)) != 0;
    same = same && AsText(s.Column(0)) == f.name && AsText(s.Column(1)) == SqlType(f) &&
           key == (f.name == def.key);
  }
  if (rc != SQLITE_DONE) return Failure("reading the columns of " + def.name);
  // The check on i catches tables with fewer columns than the definition, including a table that
  // does not exist at all.
  return same && i == def.fields.size();
}

base::Status TTableStore::CreateTable(const TTableDef& def) {
  // Each field is written with a trailing ", ", and the primary-key clause closes the list. The
  // key is a single column named by def.key.
  std::string sql = "CREATE TABLE " + QuoteName(def.name) + " (";
  for (const TFieldDef& f : def.fields) sql += QuoteName(f.name) + " " + SqlType(f) + ", ";
  sql += "PRIMARY KEY (" + QuoteName(def.key) + "))";
  return Execute(sql);
}

base::Status TTableStore::DeleteTable(const std::string& table) {
  return Execute("DROP TABLE IF EXISTS " + QuoteName(table));
}

base::Status TTableStore::AddColumn(const std::string& table, const TFieldDef& field,
                                    const TValue& fill) {
  // ALTER and UPDATE happen in one transaction. On any early return the destructor of t rolls both
  // back, so existing rows never end up keeping NULL in the new column.
  TStoreTransaction t(*this);
  if (!t.Began().ok()) return t.Began();
  base::Status st = Execute("ALTER TABLE " + QuoteName(table) + " ADD COLUMN " +
                            QuoteName(field.name) + " " + SqlType(field));
  if (!st.ok()) return st;
  // Sets the fill value on every existing row. Without it, rows added before this column would
  // hold NULL.
  Statement s(db_, "UPDATE " + QuoteName(table) + " SET " + QuoteName(field.name) + " = ?1");
  if (!s.Prepared() || !s.Bind(1, fill) || sqlite3_step(s.get()) != SQLITE_DONE)
    return Failure("filling the new column " + field.name + " of " + table);
  return t.Commit();
}

base::Result<std::int64_t> TTableStore::RowCount(const std::string& table) {
  Statement s(db_, "SELECT count(*) FROM " + QuoteName(table));
  if (!s.Prepared() || sqlite3_step(s.get()) != SQLITE_ROW)
    return Failure("counting the rows of " + table);
  return AsInteger(s.Column(0));
}

base::Result<std::optional<TRow>> TTableStore::Find(const std::string& table,
                                                    const std::string& keyColumn, const TValue& key,
                                                    const std::vector<std::string>& columns) {
  // Only the first matching row is read. Its values come back in the order of columns.
  Statement s(db_, "SELECT " + ColumnList(columns) + " FROM " + QuoteName(table) + " WHERE " +
                       QuoteName(keyColumn) + " = ?1");
  if (!s.Prepared() || !s.Bind(1, key)) return Failure("searching " + table);
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return std::optional<TRow>();
  if (rc != SQLITE_ROW) return Failure("searching " + table);
  TRow row;
  row.reserve(columns.size());
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) row.push_back(s.Column(i));
  return std::optional<TRow>(std::move(row));
}

base::Status TTableStore::Append(const std::string& table, const std::vector<std::string>& columns,
                                 const TRow& row) {
  if (row.size() != columns.size())
    return base::Status::InvalidArgument("append to " + table + ": values do not match columns");
  std::string marks;
  // One placeholder per column, so three columns give "?, ?, ?", bound to indexes 1 to 3.
  for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? ", ?" : "?";
  Statement s(db_, "INSERT INTO " + QuoteName(table) + " (" + ColumnList(columns) + ") VALUES (" +
                       marks + ")");
  if (!s.Prepared()) return Failure("appending to " + table);
  for (std::size_t i = 0; i < row.size(); ++i)
    if (!s.Bind(static_cast<int>(i) + 1, row[i])) return Failure("appending to " + table);
  if (sqlite3_step(s.get()) != SQLITE_DONE) return Failure("appending to " + table);
  return base::Status::Ok();
}

base::Result<bool> TTableStore::Update(const std::string& table, const std::string& keyColumn,
                                       const TValue& key, const std::vector<std::string>& columns,
                                       const TRow& row) {
  // An empty column list is refused because an UPDATE needs at least one SET.
  if (row.size() != columns.size() || columns.empty())
    return base::Status::InvalidArgument("update of " + table + ": values do not match columns");
  std::string sets;
  for (std::size_t i = 0; i < columns.size(); ++i)
    sets += (i ? ", " : "") + QuoteName(columns[i]) + " = ?" + std::to_string(i + 2);
  Statement s(db_, "UPDATE " + QuoteName(table) + " SET " + sets + " WHERE " +
                       QuoteName(keyColumn) + " = ?1");
  if (!s.Prepared() || !s.Bind(1, key)) return Failure("updating " + table);
  for (std::size_t i = 0; i < row.size(); ++i)
    if (!s.Bind(static_cast<int>(i) + 2, row[i])) return Failure("updating " + table);
  if (sqlite3_step(s.get()) != SQLITE_DONE) return Failure("updating " + table);
  // Returns false when no row had the key, so the caller can tell a missing row from an error.
  return sqlite3_changes(db_) > 0;
}

base::Result<bool> TTableStore::Delete(const std::string& table, const std::string& keyColumn,
                                       const TValue& key) {
  Statement s(db_, "DELETE FROM " + QuoteName(table) + " WHERE " + QuoteName(keyColumn) + " = ?1");
  if (!s.Prepared() || !s.Bind(1, key) || sqlite3_step(s.get()) != SQLITE_DONE)
    return Failure("deleting from " + table);
  // Gives true when at least one row with the key was removed.
  return sqlite3_changes(db_) > 0;
}

base::Result<std::vector<TRow>> TTableStore::Rows(const std::string& table,
                                                  const std::vector<std::string>& columns,
                                                  const std::string& orderColumn) {
  // Loads every row into memory, sorted by orderColumn. The caller must pass orderColumn; it is
  // not optional.
  Statement s(db_, "SELECT " + ColumnList(columns) + " FROM " + QuoteName(table) + " ORDER BY " +
                       QuoteName(orderColumn));
  if (!s.Prepared()) return Failure("reading " + table);
  std::vector<TRow> rows;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    TRow row;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) row.push_back(s.Column(i));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return Failure("reading " + table);
  return rows;
}

TStoreTransaction::TStoreTransaction(TTableStore& store) : store_(store) {
  // Inside another transaction this one is part of it: the outer one commits or rolls back.
  if (store_.InTransaction()) return;
  // IMMEDIATE takes the write lock now, so a locked file fails here and not half-way.
  began_ = store_.Execute("BEGIN IMMEDIATE");
  // open_ is set only when this object began the transaction itself. So only that owner commits,
  // and only that owner rolls back in its destructor.
  open_ = began_.ok();
}

TStoreTransaction::~TStoreTransaction() {
  // Leaving scope without a successful Commit undoes everything done inside the transaction. A
  // ROLLBACK failure is ignored here.
  if (open_) (void)store_.Execute("ROLLBACK");
}

base::Status TStoreTransaction::Commit() {
  // When this object never began its own transaction, the outer owner decides, and this returns
  // Ok. If BEGIN itself failed, it returns that failure again.
  if (!open_) return began_.ok() ? base::Status::Ok() : began_;
  base::Status st = store_.Execute("COMMIT");
  // After a failed COMMIT open_ stays true, so the destructor still rolls back.
  if (st.ok()) open_ = false;
  return st;
}

}  // namespace tarvel::refdata
