// TSystemPage: the "System" page of "Sys.", what the controller says about itself.
//
// The refresh asks for the version reports (hub::RequestVersionReports) and shows a
// TSystemSnapshot of the system model, the configuration and the hub: the controller's texts
// (CP932, shown as they read), the CL type with its voltages, the stage type name, the stage and
// vacuum version texts the two requested reports carry (as the models decoded them), the event
// target and machine type, the PC clock, and the date panel (PnlBaseSystem2) coloured by the
// clock check. Double-clicking the CL type steps it and offers "Save CL Type"; in debug mode a
// click on the hard type or the aperture type changes the model (hub operations all). The V1
// close labels follow the hub's countdown every tick and turn red while the initial-data
// window has it disabled. The alarm-flag panel (PnlErrMsg) shows in debug mode: the scroll bar
// picks an alarm, its flag shows beside it, SET toggles it as shown.
#pragma once

#include <QDateTime>

#include <string>

#include "ui/pages/monitor_page.h"

namespace tarvel::services {
class TApertureServices;
}

class QFrame;
class QScrollBar;

namespace tarvel::config {
class TSysInitData;
}
namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::controls {
class TOrvoBtn;
}

namespace tarvel::ui::pages {

// What one refresh of the page shows.
struct TSystemSnapshot {
  QString protocol, date, name, software, hardType, modify, vacGauge, apertureType, detector, eGun,
      clType, dataInit, stageType, stageVersion, vacVersion, message, machine, pcTime;
  std::string controllerClock;  // CP932, for the clock check
  QDateTime pc;
};
TSystemSnapshot TakeSystemSnapshot(hub::TSocketHub& hub, const config::TSysInitData& initData,
                                   const services::TApertureServices& aperture,
                                   const QDateTime& now);

class TSystemPage : public TMonitorPage {
  Q_OBJECT

 public:
  TSystemPage(hub::TSocketHub& hub, config::TSysInitData& initData,
              const services::TApertureServices& aperture, QWidget* parent = nullptr);
  ~TSystemPage() override;

  std::string_view Key() const override { return "sys"; }
  QString Caption() const override { return "System"; }
  void Refresh() override;
  void Tick() override;
  void HubChanged() override;

  void Show(const TSystemSnapshot& s);
  // The date panel's colour by the controller clock text against the PC clock: yellow when
  // more than 5 s off, button face when in step, only when it is the other of the two; an
  // invalid text changes nothing.
  void ApplyClockCheck(const std::string& controllerClock, const QDateTime& pc);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowErrorFlag();

  hub::TSocketHub& hub_;
  config::TSysInitData& initData_;
  const services::TApertureServices& aperture_;
  QLabel *TxtProtocol2, *TxtDate2, *TxtName2, *TxtSoft2, *TxtHard2, *TxtMod2, *TxtVacGauge2,
      *TxtApType2, *TxtDetType2, *TxtEGunType2, *TxtCLType2, *TxtDataInit2, *LblStgType2,
      *LblStgVer2, *LblVacVer2, *LblMessage, *LblMachinType, *TxtSysTime1;
  QLabel* LblV1Close1 = nullptr;
  QLabel* LblV1Close2 = nullptr;
  QFrame* PnlBaseSystem2 = nullptr;
  QFrame* PnlCLType = nullptr;
  controls::TOrvoBtn* BtnCLType = nullptr;
  QFrame* PnlErrMsg = nullptr;
  QScrollBar* ScrollBarErrMsg = nullptr;
  QLabel* LblErrCnt = nullptr;
  QLabel* LblErrSts = nullptr;
  controls::TOrvoBtn* BtnErrSet = nullptr;
};

}  // namespace tarvel::ui::pages
