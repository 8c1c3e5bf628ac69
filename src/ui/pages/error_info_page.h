// TErrorInfoPage: the "Error Info." page, the texts of the hardware alarms that are set.
//
// "Update" (BtnErrUpdate) constructs the error-message table for the current machine type and
// lists, in ascending order, every alarm 1..150 whose flag is set in the monitor record, one row
// each (TErrorInfoModel). The rows are also written to the hub's MemoSysErr, whose lines reach
// the log. Store failures reach the hub's MemoSocket; the page then shows the built-in texts.
// The hub is borrowed and outlives the page. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/pages/monitor_page.h"

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::refdata {
class TErrMsgDataBase;
}

class QPushButton;
class QTableView;

namespace tarvel::ui::pages {

// Rows of (alarm number, text); texts are shown as UTF-8.
class TErrorInfoModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

  // Lists the alarms 1..150 for which `isSet` is true, with their texts from `table`.
  void Update(const std::function<bool(int)>& isSet, refdata::TErrMsgDataBase& table);
  const std::vector<std::pair<int, std::string>>& Rows() const { return rows_; }  // CP932

 private:
  std::vector<std::pair<int, std::string>> rows_;
};

class TErrorInfoPage : public TMonitorPage {
  Q_OBJECT
 public:
  TErrorInfoPage(hub::TSocketHub& hub, config::TSysInitData& initData, QWidget* parent = nullptr);

  std::string_view Key() const override { return "error"; }
  QString Caption() const override { return "Error Info."; }

  // What "Update" does.
  void UpdateClicked();
  TErrorInfoModel& Model() { return model_; }

 private:
  hub::TSocketHub& hub_;
  config::TSysInitData& initData_;
  TErrorInfoModel model_;
  QPushButton* BtnErrUpdate = nullptr;
  QTableView* view_ = nullptr;
};

}  // namespace tarvel::ui::pages
