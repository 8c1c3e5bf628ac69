// TVacuumCommandPage: the "Command" page of the hardware tab's "Vacuum" sub-page.
//
// GridCommand lists the vacuum keywords under its title row "Command List"; it is enabled only
// while "Enable Grid" is down, and a double-click on a keyword row sends that keyword through
// the vacuum services (which note it, start its sequence and send or simulate it); the title row
// sends nothing. LblVacCmd shows the last keyword. "SEM Valve Open" (a latched button) sends
// "SE_VOPEN_FE_BAKING" when pressed down and "SE_VCLOSE_FE_BAKING" when pressed up, then holds
// its state for 50 refreshes; otherwise each refresh lets it follow the FE valve without sending
// anything, and it is enabled only while the main chamber is under high vacuum. The panel
// PblBaseDegas shows the sequences' state while one runs. Main thread only; the hub and the
// services are borrowed.
#pragma once

#include "ui/pages/monitor_page.h"

class QFrame;
class QLabel;
class QStringListModel;
class QTableView;

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::services {
class TVacuumKeywords;
class TVacuumServices;
}  // namespace tarvel::services

namespace tarvel::ui::controls {
class TOrvoBtn;
}

namespace tarvel::ui::pages {

class TVacuumCommandPage : public TMonitorPage {
  Q_OBJECT

 public:
  static constexpr int kValveHold = 50;  // refreshes, 5 s at the normal rate

  TVacuumCommandPage(hub::TSocketHub& hub, services::TVacuumServices& vacuum,
                     const services::TVacuumKeywords& keywords, QWidget* parent = nullptr);

  std::string_view Key() const override { return "vacuum-command"; }
  QString Caption() const override { return "Command"; }
  void Refresh() override;
  void Tick() override;

  // Sends the keyword of GridCommand's row (row 0 and rows outside the list send nothing).
  void SendRow(int row);

 private:
  void SemValveClicked(bool down);

  hub::TSocketHub& hub_;
  services::TVacuumServices& vacuum_;
  const services::TVacuumKeywords& keywords_;
  QStringListModel* commandList_ = nullptr;
  QTableView* GridCommand = nullptr;
  controls::TOrvoBtn* BtnEnableGrid = nullptr;
  controls::TOrvoBtn* BtnVacSemBaking = nullptr;
  int valveHold_ = 0;  // the button's hold counter
  QLabel* LblVacCmd = nullptr;
  QLabel* LblVacCmdResult = nullptr;
  QFrame* PblBaseDegas = nullptr;
  QLabel* LblDegasVac = nullptr;
  QLabel* LblDegasIOSReady = nullptr;
  QLabel* LblDegasIOSInt = nullptr;
  QLabel* LblStsVent = nullptr;
  QLabel* LblStsEvac = nullptr;
  QLabel* LblVentSeq = nullptr;
  QLabel* LblDegasSeqNo = nullptr;
};

}  // namespace tarvel::ui::pages
