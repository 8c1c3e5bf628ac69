/*
 * Implements a two-column table model of (alarm number, CP932 text) rows and the page that refills
 * it on demand. UpdateClicked resolves the data directory for the hub's machine type, builds an
 * error-message table from it, or from an empty path when that fails, has the model collect every
 * alarm whose monitor flag reads as non-zero, and then rewrites the hub's system-error memo with
 * the same texts. The model replaces its rows in one reset, so an attached view reloads wholesale.
 */
#include "ui/pages/error_info_page.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/code_page.h"
#include "config/sys_init_data.h"
#include "hub/hub_texts.h"
#include "hub/socket_hub.h"
#include "refdata/err_msg_database.h"

namespace tarvel::ui::pages {

int TErrorInfoModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows; child indexes have none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TErrorInfoModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TErrorInfoModel::data(const QModelIndex& index, int role) const {
  // Only the display role is served; any index outside the current rows or the two columns gives
  // an empty QVariant.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
      index.column() >= 2 || role != Qt::DisplayRole)
    return {};
  const auto& [n, text] = rows_[static_cast<std::size_t>(index.row())];
  if (index.column() == 0) return n;
  // Texts are stored as CP932 and converted to UTF-8 only when shown.
  return QString::fromStdString(base::Cp932ToUtf8(text));
}

QVariant TErrorInfoModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QStringLiteral("No.");
  if (section == 1) return QStringLiteral("Text");
  return {};
}

void TErrorInfoModel::Update(const std::function<bool(int)>& isSet,
                             refdata::TErrMsgDataBase& table) {
  // The new rows are built first and swapped in between beginResetModel and endResetModel, so a
  // view never reads a half-built list.
  std::vector<std::pair<int, std::string>> rows;
  // Ascending from 1, so rows come out in alarm-number order, with one isSet call per number.
  for (int n = 1; n <= refdata::kAlarmTextCount; ++n)
    if (isSet(n)) rows.emplace_back(n, table.GetErrMsg(n));
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

TErrorInfoPage::TErrorInfoPage(hub::TSocketHub& hub, config::TSysInitData& initData,
                               QWidget* parent)
    : TMonitorPage(parent), hub_(hub), initData_(initData), model_(this) {
  setObjectName("TabSysError");
  auto* group = new QGroupBox("System  Fatal Error ", this);
  BtnErrUpdate = new QPushButton("Update", group);
  BtnErrUpdate->setObjectName("BtnErrUpdate");
  view_ = new QTableView(group);
  view_->setObjectName("GridSysErr");
  view_->setModel(&model_);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->verticalHeader()->hide();
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(BtnErrUpdate, 0, Qt::AlignLeft);
  inner->addWidget(view_);
  (new QVBoxLayout(this))->addWidget(group);
  connect(BtnErrUpdate, &QPushButton::clicked, this, &TErrorInfoPage::UpdateClicked);
}

void TErrorInfoPage::UpdateClicked() {
  auto report = [this](const std::string& line) {
    hub_.MemoSocket().Add(hub::StampedLine(line, QDateTime::currentDateTime()));
  };
  const int machineType = hub_.MachineType();
  base::Result<std::string> dir = initData_.DataDirOf(machineType);
  // A failed lookup is logged to the socket memo, and the update still goes on.
  if (!dir.ok()) report("error messages: " + dir.status().message());
  // Without a data directory the table cannot be found; the built-in texts answer.
  refdata::TErrMsgDataBase table(dir.ok() ? std::filesystem::path(*dir) : std::filesystem::path(),
                                 machineType, report);
  model_.Update(
      [this](int n) {
        const auto flag = hub_.Records().Monitor.GetAlarm(n);
        // A flag that cannot be read counts as not set, so that alarm gets no row.
        return flag.ok() && *flag != 0;
      },
      table);
  // The memo is emptied first so it holds exactly the listed rows, in the same order, converted to
  // UTF-8.
  hub_.MemoSysErr().Clear();
  for (const auto& row : model_.Rows()) hub_.MemoSysErr().Add(base::Cp932ToUtf8(row.second));
}

}  // namespace tarvel::ui::pages
