// TVersionInfo: the "VersionInfo" table of installed files and their version resources.
//
// One row per file, keyed by "FileName" (the path as given); the table lives in the machine type's
// alias (table_store.h) in the data directory and is created on first use. ReadFileVersion fills
// the current record from a file's version resource (version_resource.h); RecordFile also stores
// it; PruneTable removes the rows of files that no longer have one; ListFiles lists the names in
// key order; Update does the page's whole "Update" (prune, then record the files of folders) in
// one store transaction. The table is checked when first used: one of another shape (an older
// build's) is made again, its rows being only a record of files that the next Update rebuilds.
// The monitor window creates one per "Update".
//
// Store failures are returned and also go to the reporter; a file without a version resource
// is never an error. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "refdata/table_store.h"

namespace tarvel::refdata {

struct VerInfoRec {
  std::int32_t Reserved = 0;
  std::string Translation;
  std::string FileName;
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTradeMarks;
  std::string OriginalFilename;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  double Date = 0.0;  // local modification time, days since 1899-12-30 with fractions
  std::int32_t Size = 0;
  std::string DateText;  // "yyyy/mm/dd hh:mm:ss"
  std::string SizeText;  // "4,194,304 Bytes"
  std::string ShortVersion;
};

// "1.2.3.4" -> "1.2.3"; a text without a dot stays whole.
std::string ShortVersionOf(const std::string& fileVersion);
// Thousands grouped with the locale's separator, then " Bytes". The text is shown as CP932, so a
// separator that is not one ASCII byte (fr_FR's U+202F) stands as a blank; a locale without one
// gets ",".
std::string SizeTextOf(std::int64_t size);
// The same with a separator given as the locale would give it.
std::string SizeTextOf(std::int64_t size, const std::string& localeSeparator);

class TVersionInfo {
 public:
  using Reporter = std::function<void(const std::string&)>;
  static constexpr const char* kTableName = "VersionInfo";

  TVersionInfo(std::filesystem::path dataDir, Reporter report);
  ~TVersionInfo();
  TVersionInfo(const TVersionInfo&) = delete;
  TVersionInfo& operator=(const TVersionInfo&) = delete;

  // Set before the first operation: 2 selects "PadoDataBase", any other "OrvoDataBase".
  std::uint8_t MachineType = 1;

  // Fills the current record from the file; false when it has no version resource (then only
  // FileName changes).
  bool ReadFileVersion(const std::string& path);
  // Reads the file and stores its row (replacing one of the same name); *out gets the record.
  // A file without a version resource changes nothing, *out included.
  base::Status RecordFile(const std::string& path, VerInfoRec* out);
  // Deletes the rows whose files have no version resource any more.
  base::Status PruneTable();
  // PruneTable, then RecordFile for every regular file of each folder (in name order), all in
  // one transaction: one write to disk however many files. Returns the first failure; what
  // could be recorded is kept.
  base::Status Update(const std::vector<std::filesystem::path>& folders);
  // Every recorded "FileName" in key order.
  base::Result<std::vector<std::string>> ListFiles();

  const VerInfoRec& Current() const { return rec_; }

 private:
  base::Status PrepareTable();
  base::Status Fail(base::Status st);

  std::filesystem::path dataDir_;
  Reporter report_;
  bool notPrepared_ = true;
  base::Status prepared_;
  std::unique_ptr<TTableStore> store_;
  VerInfoRec rec_;
};

}  // namespace tarvel::refdata
