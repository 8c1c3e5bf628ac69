/*
 * Reads the version strings of a file through ReadVersionResource and keeps them, with the file's
 * modification time and size, in a one-row-per-file "VersionInfo" table of the machine type's
 * alias store. Every public operation first goes through PrepareTable, which opens the store once,
 * checks the table's shape and makes it again when it differs; its status is cached and shared by
 * later calls. RecordFile updates the row with the file's key and appends one only when none was
 * there. Update wraps pruning and recording in one TStoreTransaction so the store is written once.
 */
#include "refdata/version_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "refdata/version_resource.h"

namespace tarvel::refdata {
namespace {

constexpr const char* kFileName = "FileName";
// Index i here pairs with index i of StringField; both lists must keep the same order.
constexpr const char* kStringNames[10] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

// The caller passes i in 0..9; the array maps it to the record member for kStringNames[i].
std::string* StringField(VerInfoRec& r, int i) {
  std::string* fields[10] = {
      &r.CompanyName,     &r.FileDescription,  &r.FileVersion, &r.InternalName,   &r.LegalCopyright,
      &r.LegalTradeMarks, &r.OriginalFilename, &r.ProductName, &r.ProductVersion, &r.Comments};
  return fields[i];
}

// Thirteen columns, FileName first as the key. HasShape compares the stored table with this, so
// changing a field here makes PrepareTable drop and make the table again.
TTableDef VersionTable() {
  TTableDef d{TVersionInfo::kTableName, {{kFileName, TFieldType::kString, 256}}, kFileName};
  for (const char* n : kStringNames) d.fields.push_back({n, TFieldType::kString, 256});
  d.fields.push_back({"Date", TFieldType::kDateTime, 0});
  d.fields.push_back({"Size", TFieldType::kInteger, 0});
  return d;
}

// The twelve non-key columns, in the same order as OtherValues fills them.
std::vector<std::string> OtherColumns() {
  std::vector<std::string> c(std::begin(kStringNames), std::end(kStringNames));
  c.push_back("Date");
  c.push_back("Size");
  return c;
}

TRow OtherValues(const VerInfoRec& r) {
  TRow row;
  row.reserve(12);
  // StringField takes a non-const record, hence the local copy.
  VerInfoRec copy = r;
  for (int i = 0; i < 10; ++i)
    row.emplace_back(std::in_place_type<std::string>, *StringField(copy, i));
  row.emplace_back(std::in_place_type<double>, r.Date);
  row.emplace_back(std::in_place_type<std::int64_t>, r.Size);
  return row;
}

// Local time as a day count from 1899-12-30, and as text.
void SetDate(VerInfoRec& r, std::time_t t) {
  std::tm local{};
  // When the conversion fails, Date and DateText keep the values they had.
  if (!localtime_r(&t, &local)) return;
  // Days from the civil date (proleptic Gregorian), then the fraction of the day.
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  // Floors the division for negative years so era stays correct before year 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int m = local.tm_mon + 1;
  // Day of the year counted from March 1; for January m = 1 gives (153 * 10 + 2) / 5 = 306.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  // 369 * 365 + 92 - 3 + 306 = 135080 for the traced date.
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 4 * 146097 + 135080 - 719468 = 0, so 1970-01-01 is day 0.
  const long days1970 = static_cast<long>(era) * 146097 + doe - 719468;
  // 25569 moves day 0 to 1970-01-01 counted from 1899-12-30; noon adds 0.5, so 1970-01-01 12:00
  // gives 25569.5.
  r.Date = static_cast<double>(days1970 + 25569) +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  r.DateText = text;
}

}  // namespace

std::string ShortVersionOf(const std::string& fileVersion) {
  // Only the last dot is cut: "1.2" gives "1", and "" stays "".
  const std::size_t dot = fileVersion.rfind('.');
  return dot == std::string::npos ? fileVersion : fileVersion.substr(0, dot);
}

std::string SizeTextOf(std::int64_t size) {
  const lconv* lc = std::localeconv();
  // A null locale struct or separator pointer falls back to "", which the overload turns into ",".
  return SizeTextOf(size, lc && lc->thousands_sep ? lc->thousands_sep : "");
}

std::string SizeTextOf(std::int64_t size, const std::string& localeSeparator) {
  std::string sep = localeSeparator;
  if (sep.empty()) {
    sep = ",";
  } else if (sep.size() != 1 || static_cast<unsigned char>(sep[0]) >= 0x80) {
    sep = " ";  // a multibyte separator would read as mojibake in CP932
  }
  // std::to_string writes the minus sign, so it is stripped before grouping and put back in front.
  const bool negative = size < 0;
  std::string digits = std::to_string(size);
  if (negative) digits.erase(0, 1);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits from it to the end:
    // 1234567 gives "1,234,567 Bytes".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += sep;
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + " Bytes";
}

// No store is opened here; PrepareTable does that on first use.
TVersionInfo::TVersionInfo(std::filesystem::path dataDir, Reporter report)
    : dataDir_(std::move(dataDir)), report_(std::move(report)) {}

TVersionInfo::~TVersionInfo() = default;

// Reports the message and returns the same status, so callers can write return Fail(st).
base::Status TVersionInfo::Fail(base::Status st) {
  report_("version table: " + st.message());
  return st;
}

base::Status TVersionInfo::PrepareTable() {
  // The first outcome, failure included, is kept for the object's lifetime; a failed open is not
  // retried.
  if (!notPrepared_) return prepared_;
  // Cleared before any work so that each early return below still caches its status in prepared_.
  notPrepared_ = false;
  base::Result<std::unique_ptr<TTableStore>> store =
      TTableStore::Open(AliasFile(dataDir_, AliasOf(MachineType)));
  if (!store.ok()) return prepared_ = Fail(store.status());
  store_ = std::move(*store);
  if (!store_->Notice().empty()) report_("version table: " + store_->Notice());
  base::Result<bool> exists = store_->TableExists(kTableName);
  if (!exists.ok()) return prepared_ = Fail(exists.status());
  if (*exists) {
    base::Result<bool> shape = store_->HasShape(VersionTable());
    if (!shape.ok()) return prepared_ = Fail(shape.status());
    if (*shape) return prepared_ = base::Status::Ok();
    // A table of another shape in a read-only file cannot be made again, so preparing fails.
    if (store_->ReadOnly()) {
      return prepared_ = Fail(base::Status::Unavailable(
                 "the table " + std::string(kTableName) + " of " + store_->File().string() +
                 " has another shape and the file is read-only"));
    }
    report_("version table: the table " + std::string(kTableName) +
            " has other columns, types or key and is made again");
  }
  // Drop and create land together: if CreateTable fails, the transaction's destructor rolls back
  // and the old table stays.
  TStoreTransaction t(*store_);
  if (!t.Began().ok()) return prepared_ = Fail(t.Began());
  if (*exists) {
    if (base::Status st = store_->DeleteTable(kTableName); !st.ok()) return prepared_ = Fail(st);
  }
  if (base::Status st = store_->CreateTable(VersionTable()); !st.ok()) return prepared_ = Fail(st);
  if (base::Status st = t.Commit(); !st.ok()) return prepared_ = Fail(st);
  return prepared_ = base::Status::Ok();
}

bool TVersionInfo::ReadFileVersion(const std::string& path) {
  (void)PrepareTable();  // a store failure does not stop reading the file
  rec_.FileName = path;
  const std::optional<TVersionResource> res = ReadVersionResource(path);
  if (!res) return false;
  rec_.Translation = res->translation;
  for (int i = 0; i < 10; ++i) {
    auto it = res->strings.find(kStringNames[i]);
    *StringField(rec_, i) = it == res->strings.end() ? std::string() : it->second;
  }
  struct stat st {};
  // On a stat failure Date and DateText keep the previous file's values.
  if (::stat(path.c_str(), &st) == 0) SetDate(rec_, st.st_mtime);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  const std::int64_t bytes = ec ? 0 : static_cast<std::int64_t>(size);
  // Size saturates at INT32_MAX while SizeText keeps the full count: a 5 GiB file stores
  // 2147483647 but shows "5,368,709,120 Bytes".
  rec_.Size = bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
  rec_.SizeText = SizeTextOf(bytes);
  rec_.ShortVersion = ShortVersionOf(rec_.FileVersion);
  return true;
}

base::Status TVersionInfo::RecordFile(const std::string& path, VerInfoRec* out) {
  if (!ReadFileVersion(path)) return base::Status::Ok();
  // ReadFileVersion already ran PrepareTable; its cached status is checked only now, because a
  // file without a resource returns Ok even when the store failed.
  if (!prepared_.ok()) return prepared_;
  base::Result<bool> updated =
      store_->Update(kTableName, kFileName, TValue(path), OtherColumns(), OtherValues(rec_));
  if (!updated.ok()) return Fail(updated.status());
  // No row had this key: Append gets FileName first, then the twelve other columns.
  if (!*updated) {
    std::vector<std::string> cols{kFileName};
    TRow row;
    row.emplace_back(path);
    for (const std::string& c : OtherColumns()) cols.push_back(c);
    TRow others = OtherValues(rec_);
    row.reserve(1 + others.size());
    for (TValue& v : others) row.emplace_back(std::move(v));
    if (base::Status st = store_->Append(kTableName, cols, row); !st.ok()) return Fail(st);
  }
  if (out) *out = rec_;
  return base::Status::Ok();
}

base::Status TVersionInfo::PruneTable() {
  if (base::Status st = PrepareTable(); !st.ok()) return st;
  base::Result<std::vector<std::string>> names = ListFiles();
  if (!names.ok()) return names.status();
  const VerInfoRec kept = rec_;
  for (const std::string& name : *names) {
    // Any name whose file is gone, is not a regular file or has no version section loses its row.
    if (ReadVersionResource(name)) continue;
    base::Result<bool> gone = store_->Delete(kTableName, kFileName, name);
    if (!gone.ok()) return Fail(gone.status());
  }
  rec_ = kept;
  return base::Status::Ok();
}

base::Status TVersionInfo::Update(const std::vector<std::filesystem::path>& folders) {
  if (base::Status st = PrepareTable(); !st.ok()) return st;
  // RecordFile and PruneTable write inside this transaction, so their statements join it and reach
  // disk at the one Commit.
  TStoreTransaction t(*store_);
  if (!t.Began().ok()) return Fail(t.Began());
  // A prune failure does not stop recording; it only becomes the returned status.
  base::Status first = PruneTable();
  for (const std::filesystem::path& dir : folders) {
    std::error_code ec;
    std::vector<std::string> files;
    // A folder that cannot be opened or read ends its own loop without an error.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      if (it->is_regular_file(fec)) files.push_back(it->path().string());
    }
    // Sorting the path strings gives the name order of recording.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      VerInfoRec ignored;
      base::Status st = RecordFile(f, &ignored);
      if (!st.ok() && first.ok()) first = st;
    }
  }
  // The commit happens even after earlier failures, keeping the rows that were written; a failed
  // commit takes precedence over them.
  if (base::Status st = t.Commit(); !st.ok()) return Fail(st);
  return first;
}

base::Result<std::vector<std::string>> TVersionInfo::ListFiles() {
  if (base::Status st = PrepareTable(); !st.ok()) return st;
  base::Result<std::vector<TRow>> rows = store_->Rows(kTableName, {kFileName}, kFileName);
  if (!rows.ok()) return Fail(rows.status());
  std::vector<std::string> names;
  names.reserve(rows->size());
  // Each row holds only the FileName column requested from Rows.
  for (const TRow& r : *rows) names.push_back(AsText(r[0]));
  return names;
}

}  // namespace tarvel::refdata
