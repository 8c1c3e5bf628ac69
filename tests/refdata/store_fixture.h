// Helpers for the reference-table tests: a data folder, raw access to the database file.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "refdata/table_store.h"
#include "support/temp_dir.h"

namespace tarvel::refdata {

class StoreTest : public testing::TempDirTest {
 protected:
  std::filesystem::path File(int machineType = 1) const {
    return AliasFile(dir_, AliasOf(machineType));
  }
  // Runs SQL on the file with a connection of its own, as another program would.
  static bool Sql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  static void MakeReadOnly(const std::filesystem::path& file) { ::chmod(file.c_str(), 0444); }
  std::vector<std::string> Reports;
  std::function<void(const std::string&)> Reporter() {
    return [this](const std::string& l) { Reports.push_back(l); };
  }
  bool Reported(const std::string& part) const {
    for (const auto& r : Reports)
      if (r.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace tarvel::refdata
