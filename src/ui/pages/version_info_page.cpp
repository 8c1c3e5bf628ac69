/*
 * Shows the version resource of one file at a time in a two-column grid. UpdateClicked builds a
 * refdata::TVersionInfo table for the machine's data directory. It records the exec directory and
 * the ActiveX directory beside it, then fills CmbVersion with the names the table lists. Choosing
 * a name reads that file's record and hands it to TVersionRecordModel, which shows captions in
 * column 0 and converted values in column 1. Errors met along the way are written to the hub's
 * socket memo with a time stamp.
 */
#include "ui/pages/version_info_page.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

#include "base/code_page.h"
#include "config/sys_init_data.h"
#include "hub/hub_texts.h"
#include "hub/socket_hub.h"
#include "model/fib_sys_info.h"

namespace tarvel::ui::pages {
namespace {

// Row captions; their order must match the pointer array in Value, row by row.
constexpr const char* kCaptions[TVersionRecordModel::kRows] = {"CompanyName",
                                                               "FileDescription",
                                                               "FileVersion",
                                                               "InternalName",
                                                               "LegalTradeMarks",
                                                               "LegalCopyright",
                                                               "OriginalFilename",
                                                               "ProductName",
                                                               "ProductVersion",
                                                               "Comments",
                                                               "Date",
                                                               "Size"};

}  // namespace

int TVersionRecordModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRows;
}

int TVersionRecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

std::string TVersionRecordModel::Value(int r) const {
  const refdata::VerInfoRec& v = rec_;
  // Pointers into rec_ in caption order, so row r reads the field named by kCaptions[r].
  const std::string* values[kRows] = {&v.CompanyName,      &v.FileDescription, &v.FileVersion,
                                      &v.InternalName,     &v.LegalTradeMarks, &v.LegalCopyright,
                                      &v.OriginalFilename, &v.ProductName,     &v.ProductVersion,
                                      &v.Comments,         &v.DateText,        &v.SizeText};
  if (r < 0 || r >= kRows) return {};
  // The record holds CP932 text, converted to UTF-8 on each call.
  return base::Cp932ToUtf8(*values[r]);
}

QVariant TVersionRecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= kRows || index.column() < 0 ||
      index.column() >= 2 || role != Qt::DisplayRole)
    return {};
  if (index.column() == 0) return QString::fromLatin1(kCaptions[index.row()]);
  return QString::fromStdString(Value(index.row()));
}

void TVersionRecordModel::Show(const refdata::VerInfoRec& rec) {
  rec_ = rec;
  // Captions never change, so only column 1 is announced, for every row.
  emit dataChanged(index(0, 1), index(kRows - 1, 1), {Qt::DisplayRole});
}

TVersionInfoPage::TVersionInfoPage(hub::TSocketHub& hub, config::TSysInitData& initData,
                                   QWidget* parent)
    : TMonitorPage(parent), hub_(hub), initData_(initData), model_(this) {
  setObjectName("TabSysVersion");
  BTnUpdate = new QPushButton("Update", this);
  BTnUpdate->setObjectName("BTnUpdate");
  CmbVersion = new QComboBox(this);
  CmbVersion->setObjectName("CmbVersion");
  CmbVersion->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  view_ = new QTableView(this);
  view_->setObjectName("GridVersion");
  view_->setModel(&model_);
  view_->horizontalHeader()->hide();
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setStretchLastSection(true);
  auto* top = new QHBoxLayout;
  top->addWidget(BTnUpdate);
  top->addWidget(CmbVersion, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view_);
  // clicked's bool is dropped and UpdateClicked runs with no argument, so the exec directory comes
  // from the system information.
  connect(BTnUpdate, &QPushButton::clicked, this, [this] { UpdateClicked(); });
  // activated fires only on a user's choice, which is why UpdateClicked calls VersionSelected
  // itself after refilling the box.
  connect(CmbVersion, &QComboBox::activated, this, &TVersionInfoPage::VersionSelected);
}

TVersionInfoPage::~TVersionInfoPage() = default;

void TVersionInfoPage::Report(const std::string& line) {
  // Each line is stamped with the current time before it joins the hub's socket memo.
  hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
}

void TVersionInfoPage::UpdateClicked(const std::filesystem::path& execDir) {
  const int machineType = hub_.MachineType();
  // Without a data directory for the machine type nothing else happens, and the box keeps its old
  // names.
  base::Result<std::string> dataDir = initData_.DataDirOf(machineType);
  if (!dataDir.ok()) {
    Report("version table: " + dataDir.status().message());
    return;
  }
  std::filesystem::path exec = execDir;
  if (exec.empty()) {
    base::Result<model::TFIBSysInfo> info = model::TFIBSysInfo::Create(machineType);
    if (!info.ok()) {
      Report("version table: " + info.status().message());
      return;
    }
    exec = info->GetExecDir();
  }
  // A new table replaces the old one on every click; its messages go through Report.
  table_ = std::make_unique<refdata::TVersionInfo>(
      *dataDir, [this](const std::string& line) { Report(line); });
  // Machine type 2 is kept, and every other value is stored as 1; e.g. 0 or 3 become 1.
  table_->MachineType = static_cast<std::uint8_t>(machineType == 2 ? 2 : 1);
  // One transaction for the whole update. Failures were reported as they happened; what could
  // be recorded is listed.
  (void)table_->Update({exec.parent_path() / "ActiveX", exec});
  base::Result<std::vector<std::string>> names = table_->ListFiles();
  // If the listing fails, the box keeps its previous names.
  if (!names.ok()) return;
  CmbVersion->clear();
  for (const std::string& n : *names) CmbVersion->addItem(QString::fromStdString(n));
  // With no files listed the box stays empty, and the grid keeps the last record shown.
  if (CmbVersion->count() == 0) return;
  CmbVersion->setCurrentIndex(0);
  VersionSelected(0);
}

void TVersionInfoPage::VersionSelected(int i) {
  // Before the first update there is no table; an index outside the box also does nothing.
  if (!table_ || i < 0 || i >= CmbVersion->count()) return;
  refdata::VerInfoRec rec;  // a file without a version resource shows empty rows
  (void)table_->RecordFile(CmbVersion->itemText(i).toStdString(), &rec);
  // The default-constructed record is shown even when RecordFile failed, replacing the previous
  // file's values.
  model_.Show(rec);
}

}  // namespace tarvel::ui::pages
