// TVacuumStatusPage: the "Status" page of the hardware tab's "Vacuum" sub-page.
//
// Three grids over TVacuumListModel (parts, statuses, sensors) with the reported lengths in
// row 0, the vacuum error code (decimal), the system error ("%8x") and the change window's
// countdown ("TimeUp: %dsec "). In debug mode a double-click on a grid row steps that entry on
// the monitor record (row 0 does nothing), and one on the system error opens the hidden edit
// EditSysError: Enter stores its hexadecimal text as the system error; bad text changes nothing
// and the page says why. Values come from the vacuum services' snapshot on Refresh.
// Main thread only; the hub and the services are borrowed.
#pragma once

#include "services/vacuum_services.h"
#include "ui/pages/monitor_page.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

class TVacuumListModel;

class TVacuumStatusPage : public TMonitorPage {
  Q_OBJECT

 public:
  TVacuumStatusPage(hub::TSocketHub& hub, services::TVacuumServices& vacuum,
                    QWidget* parent = nullptr);

  std::string_view Key() const override { return "vacuum-status"; }
  QString Caption() const override { return "Status"; }
  void Refresh() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GridDoubleClicked(services::TVacList list, int row);
  void SystemErrorEntered();

  hub::TSocketHub& hub_;
  services::TVacuumServices& vacuum_;
  TVacuumListModel* models_[3] = {};
  QTableView* GridVacParts = nullptr;
  QTableView* GridVacSts = nullptr;
  QTableView* GridVacSensor = nullptr;
  QLabel* LblVacErr1 = nullptr;
  QLabel* LblVacSysErr1 = nullptr;
  QLabel* LblVacTimeup = nullptr;
  QLineEdit* EditSysError = nullptr;
  QLabel* LblSysErrorNote = nullptr;
};

}  // namespace tarvel::ui::pages
