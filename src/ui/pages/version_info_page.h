// TVersionInfoPage: the "Version Info." page, the installed program files and their versions.
//
// "Update" (BTnUpdate) creates a new version table for the current machine type, prunes it,
// records every file of the program directory's sibling "ActiveX" and of the program directory
// itself, and fills CmbVersion with the recorded names; the first is selected and shown when none
// is. Choosing a name records that file again and shows its record in the twelve captioned rows
// of TVersionRecordModel. The process's current directory is never changed: the folders are
// walked by path. Store failures reach the hub's MemoSocket. The hub is borrowed and outlives
// the page. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "refdata/version_info.h"
#include "ui/pages/monitor_page.h"

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::config {
class TSysInitData;
}

class QComboBox;
class QPushButton;
class QTableView;

namespace tarvel::ui::pages {

// Twelve rows: caption, value of one VerInfoRec.
class TVersionRecordModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kRows = 12;
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Show(const refdata::VerInfoRec& rec);
  // The text of row r (0..11), UTF-8; empty outside.
  std::string Value(int r) const;

 private:
  refdata::VerInfoRec rec_;
};

class TVersionInfoPage : public TMonitorPage {
  Q_OBJECT
 public:
  TVersionInfoPage(hub::TSocketHub& hub, config::TSysInitData& initData, QWidget* parent = nullptr);
  ~TVersionInfoPage() override;

  std::string_view Key() const override { return "version"; }
  QString Caption() const override { return "Version Info."; }

  // What "Update" does; `execDir` is the program directory (empty: looked up for the machine
  // type).
  void UpdateClicked(const std::filesystem::path& execDir = {});
  // What choosing entry i of CmbVersion does.
  void VersionSelected(int i);

  TVersionRecordModel& Model() { return model_; }
  QComboBox* Combo() const { return CmbVersion; }

 private:
  void Report(const std::string& line);

  hub::TSocketHub& hub_;
  config::TSysInitData& initData_;
  std::unique_ptr<refdata::TVersionInfo> table_;  // the last Update's
  TVersionRecordModel model_;
  QPushButton* BTnUpdate = nullptr;
  QComboBox* CmbVersion = nullptr;
  QTableView* view_ = nullptr;
};

}  // namespace tarvel::ui::pages
