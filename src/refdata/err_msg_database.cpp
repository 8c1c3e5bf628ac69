/*
 * Opens the error-message table of one machine line, brings it in line with the built-in texts,
 * and answers alarm texts from it. The constructor calls Reconcile, which reads every row and
 * sorts numbers into missing, differing and stray. It writes only when something must change. Any
 * store failure, whether at opening, reconciling, reading or writing, goes through Fail, which
 * drops store_ for good. From then on, GetErrMsg and AllErrMsgs answer from the built-in texts in
 * defaults_, and SetErrMsg returns the recorded status.
 */
#include "refdata/err_msg_database.h"

#include <map>
#include <optional>

namespace tarvel::refdata {
namespace {

constexpr const char* kNo = "MSG_NO";
constexpr const char* kTitle = "TITLE";

// HasShape compares an existing table against this definition to decide whether to rebuild it.
TTableDef ErrMsgTable() {
  return {TErrMsgDataBase::kTableName,
          {{kNo, TFieldType::kInteger, 0}, {kTitle, TFieldType::kString, 400}},
          kNo};
}

bool InRange(int n) {
  return n >= 1 && n <= kAlarmTextCount;
}

}  // namespace

TErrMsgDataBase::TErrMsgDataBase(const std::filesystem::path& dataDir, int machineType,
                                 Reporter report)
    : machineType_(machineType == 2 ? 2 : 1),
      report_(std::move(report)),
      defaults_(DefaultErrMsg(machineType_)) {
  base::Result<std::unique_ptr<TTableStore>> store =
      TTableStore::Open(AliasFile(dataDir, AliasOf(machineType_)));
  if (!store.ok()) {
    (void)Fail(store.status());
    return;
  }
  store_ = std::move(*store);
  if (!store_->Notice().empty()) report_("error messages: " + store_->Notice());
  if (base::Status st = Reconcile(); !st.ok()) (void)Fail(std::move(st));
}

TErrMsgDataBase::~TErrMsgDataBase() = default;

// Dropping the store makes every later call skip the table without retrying it. The status is
// returned so callers can pass it on.
base::Status TErrMsgDataBase::Fail(base::Status st) {
  report_("error messages: " + st.message() + "; the built-in texts are used");
  status_ = st;
  store_.reset();
  return st;
}

base::Status TErrMsgDataBase::Reconcile() {
  TTableStore& s = *store_;
  const std::string table = kTableName;
  base::Result<bool> exists = s.TableExists(table);
  if (!exists.ok()) return exists.status();
  bool rebuild = false;
  std::map<std::int64_t, std::optional<std::string>> rows;  // nullopt: a null text
  bool strayRows = false;
  if (*exists) {
    base::Result<bool> shape = s.HasShape(ErrMsgTable());
    if (!shape.ok()) return shape.status();
    rebuild = !*shape;
    if (!rebuild) {
      base::Result<std::vector<TRow>> all = s.Rows(table, {kNo, kTitle}, kNo);
      if (!all.ok()) return all.status();
      for (const TRow& r : *all) {
        const auto* no = std::get_if<std::int64_t>(&r[0]);
        // A key that is not an integer, lies outside 1..150, or does not fit an int counts as
        // stray. The final comparison catches a key above the int range whose cast value happens
        // to fall in 1..150.
        if (!no || !InRange(static_cast<int>(*no)) || *no != static_cast<int>(*no)) {
          strayRows = true;
          continue;
        }
        if (std::holds_alternative<std::monostate>(r[1])) {
          rows[*no] = std::nullopt;
        } else {
          rows[*no] = AsText(r[1]);
        }
      }
    }
  }
  // What must change, found before anything is written.
  std::vector<int> missing, differing;
  for (int n = 1; n <= kAlarmTextCount; ++n) {
    auto it = rows.find(n);
    // A rebuilt or new table gets all 150 rows appended.
    if (rebuild || !*exists || it == rows.end()) {
      missing.push_back(n);
    } else if (!it->second || *it->second != defaults_[n - 1]) {
      // A null or empty text is reported as destroyed and is still rewritten with the built-in
      // text.
      if (!it->second || it->second->empty())
        report_(std::string("error messages: ") + kDestroyedText + " (row " + std::to_string(n) +
                ")");
      differing.push_back(n);
    }
  }
  // Nothing is written when all 150 rows match and no row is stray.
  if (missing.empty() && differing.empty() && !strayRows) return base::Status::Ok();

  TStoreTransaction t(s);
  if (!t.Began().ok()) return t.Began();
  if (rebuild) {
    report_("error messages: the table " + table +
            " has other columns, types or key and is rebuilt");
    if (base::Status st = s.DeleteTable(table); !st.ok()) return st;
  }
  if (rebuild || !*exists) {
    if (base::Status st = s.CreateTable(ErrMsgTable()); !st.ok()) return st;
  }
  if (strayRows) {
    // The SQL matches the cases the read loop counts as stray: null, non-integer, or outside
    // 1..150. The last also covers keys above the int range.
    const std::string sql = "DELETE FROM " + QuoteName(table) + " WHERE " + QuoteName(kNo) +
                            " IS NULL OR typeof(" + QuoteName(kNo) + ") <> 'integer' OR " +
                            QuoteName(kNo) + " NOT BETWEEN 1 AND " +
                            std::to_string(kAlarmTextCount);
    if (base::Status st = s.Execute(sql); !st.ok()) return st;
  }
  for (int n : missing) {
    base::Status st =
        s.Append(table, {kNo, kTitle}, {std::int64_t{n}, std::string(defaults_[n - 1])});
    if (!st.ok()) return st;
  }
  for (int n : differing) {
    base::Result<bool> u =
        s.Update(table, kNo, std::int64_t{n}, {kTitle}, {std::string(defaults_[n - 1])});
    if (!u.ok()) return u.status();
  }
  return t.Commit();
}

std::string TErrMsgDataBase::GetErrMsg(int n) {
  // The range check comes first, then the built-in text when the store is gone. A row missing from
  // a live table answers " ", not the built-in text.
  if (!InRange(n)) return " ";
  if (!store_) return defaults_[n - 1];
  base::Result<std::optional<TRow>> row = store_->Find(kTableName, kNo, std::int64_t{n}, {kTitle});
  // A read failure drops the store, so this call and every later one answer with built-in texts.
  if (!row.ok()) {
    (void)Fail(row.status());
    return defaults_[n - 1];
  }
  if (!*row) return " ";
  const std::string text = AsText((**row)[0]);
  if (text.empty()) {
    report_(std::string("error messages: ") + kDestroyedText + " (row " + std::to_string(n) + ")");
    return " ";
  }
  return text;
}

std::array<std::string, kAlarmTextCount> TErrMsgDataBase::AllErrMsgs() {
  if (!store_) return defaults_;
  base::Result<std::vector<TRow>> rows = store_->Rows(kTableName, {kNo, kTitle}, kNo);
  if (!rows.ok()) {
    (void)Fail(rows.status());
    return defaults_;
  }
  std::array<std::string, kAlarmTextCount> texts;
  texts.fill(" ");  // a number without a row, as GetErrMsg answers it
  for (const TRow& r : *rows) {
    const auto* no = std::get_if<std::int64_t>(&r[0]);
    // Stray keys are skipped as in Reconcile. An empty text becomes " " without the destroyed
    // report that GetErrMsg makes.
    if (!no || !InRange(static_cast<int>(*no)) || *no != static_cast<int>(*no)) continue;
    const std::string text = AsText(r[1]);
    texts[static_cast<std::size_t>(*no - 1)] = text.empty() ? " " : text;
  }
  return texts;
}

base::Status TErrMsgDataBase::SetErrMsg(int n, const std::string& text) {
  if (!store_) return status_;
  // n is not range-checked, and the bool from Update is ignored, so a number without a row returns
  // Ok and writes nothing. A failed write drops the store, and every later read then answers
  // built-in texts.
  base::Result<bool> u = store_->Update(kTableName, kNo, std::int64_t{n}, {kTitle}, {text});
  if (!u.ok()) return Fail(u.status());
  return base::Status::Ok();
}

}  // namespace tarvel::refdata
