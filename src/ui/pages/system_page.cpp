/*
 * Builds the System tab of controller facts and keeps it current. TakeSystemSnapshot reads the
 * link's system information, the initial data, the aperture services, the stage and vacuum models
 * and the hub into display strings, along with the raw controller clock and the PC time. Show
 * writes each changed string, then compares the two clocks to colour the date panel. Refresh first
 * asks the hub for version reports and then takes the snapshot. Tick updates only the V1 close
 * countdown, HubChanged only the debug alarm panel, and the event filter turns clicks on certain
 * labels into hub actions.
 */
#include "ui/pages/system_page.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>

#include "config/fib_system_ini.h"
#include "config/sys_init_data.h"
#include "hub/hub_texts.h"
#include "hub/monitor_actions.h"
#include "hub/socket_hub.h"
#include "model/orvo_system_info.h"
#include "services/aperture_services.h"
#include "ui/controls/orvo_button.h"

namespace tarvel::ui::pages {
namespace {

// The date panel's out-of-step colour, which ApplyClockCheck compares by value.
const QColor kYellow(Qt::yellow);

}  // namespace

TSystemSnapshot TakeSystemSnapshot(hub::TSocketHub& hub, const config::TSysInitData& initData,
                                   const services::TApertureServices& aperture,
                                   const QDateTime& now) {
  const model::SysInformation info = hub.Link().SysInformation();
  TSystemSnapshot s;
  s.protocol = FromController(info.SysProtocol);
  s.date = FromController(info.SysTime);
  s.name = FromController(info.SysName);
  s.software = FromController(info.SysVersion);
  s.hardType = FromController(info.SysHardType);
  // The flag shows as "1" or "0".
  s.modify = QString::number(info.SysModifyFlag ? 1 : 0);
  s.vacGauge = QString::number(info.SysVacGaugeType);
  s.apertureType = QString::number(info.SysApertureType);
  s.detector = model::DetectorTypeText(info.DetectorType);
  s.eGun = model::EGunTypeText(info.EGunType);
  // The CL type name and the aperture service's voltage text are joined into one label.
  s.clType = QString::fromStdString(model::CLTypeText(info.CLType) + aperture.CLTypeVoltages());
  s.dataInit = info.SysDataInitialized ? "True" : "False";
  // The name at the cached index is the type in use; an unknown file text reads as index 0.
  const std::size_t stageType = initData.StageType();
  // An index past the names table shows an empty label instead of reading beyond the table.
  s.stageType = stageType < config::kStageTypeNames.size()
                    ? QString::fromStdString(std::string(config::kStageTypeNames[stageType]))
                    : QString();
  s.stageVersion = FromController(hub.Models().Stage.StageInformation().stageText);
  // Only the second vacuum information text is shown.
  s.vacVersion = FromController(hub.Models().Vacuum.VacInformation().texts[1]);
  s.message = hub.Notifications().EventTargetAssigned() ? "Assigned" : "Not Assigned";
  const int mt = hub.MachineType();
  // Machine type 1 reads "ORVO", 2 reads "PADO", and any other value reads "None".
  s.machine = mt == 1 ? "ORVO" : mt == 2 ? "PADO" : "None";
  s.pcTime = now.toString("yyyy/MM/dd hh:mm:ss");
  // The raw controller time and the PC time travel with the snapshot for ApplyClockCheck.
  s.controllerClock = info.SysTime;
  s.pc = now;
  return s;
}

TSystemPage::TSystemPage(hub::TSocketHub& hub, config::TSysInitData& initData,
                         const services::TApertureServices& aperture, QWidget* parent)
    : TMonitorPage(parent), hub_(hub), initData_(initData), aperture_(aperture) {
  setObjectName("TabSysSystem");
  auto* grid = new QGridLayout(this);
  int r = 0;
  TxtProtocol2 = AddValueRow(grid, r++, "Protocol", "TxtProtocol2");
  PnlBaseSystem2 = new QFrame;
  PnlBaseSystem2->setObjectName("PnlBaseSystem2");
  PnlBaseSystem2->setFrameShape(QFrame::Panel);
  // The panel starts at the button-face colour, which ApplyClockCheck treats as in step.
  SetPanelColour(PnlBaseSystem2, ButtonFace());
  auto* dateRow = new QHBoxLayout(PnlBaseSystem2);
  TxtDate2 = new QLabel;
  TxtDate2->setObjectName("TxtDate2");
  TxtSysTime1 = new QLabel;
  TxtSysTime1->setObjectName("TxtSysTime1");
  dateRow->addWidget(TxtDate2);
  dateRow->addWidget(new QLabel("PC:"));
  dateRow->addWidget(TxtSysTime1);
  grid->addWidget(new QLabel("Date"), r, 0);
  grid->addWidget(PnlBaseSystem2, r++, 1);
  TxtName2 = AddValueRow(grid, r++, "Name", "TxtName2");
  TxtSoft2 = AddValueRow(grid, r++, "Software", "TxtSoft2");
  TxtHard2 = AddValueRow(grid, r++, "Hardware", "TxtHard2");
  TxtMod2 = AddValueRow(grid, r++, "Modify", "TxtMod2");
  TxtVacGauge2 = AddValueRow(grid, r++, "Vac. Gauge", "TxtVacGauge2");
  TxtApType2 = AddValueRow(grid, r++, "Aperture Type", "TxtApType2");
  TxtDetType2 = AddValueRow(grid, r++, "Detector", "TxtDetType2");
  TxtEGunType2 = AddValueRow(grid, r++, "E-Gun", "TxtEGunType2");
  PnlCLType = new QFrame;
  PnlCLType->setObjectName("PnlCLType");
  auto* clRow = new QHBoxLayout(PnlCLType);
  clRow->setContentsMargins(0, 0, 0, 0);
  TxtCLType2 = new QLabel;
  TxtCLType2->setObjectName("TxtCLType2");
  TxtCLType2->setToolTip("Double click to change CL-Type.");
  BtnCLType = new controls::TOrvoBtn("Save CL Type");
  BtnCLType->setObjectName("BtnCLType");
  BtnCLType->SetButtonWidth(controls::TORVOButtonWidth::W120);
  // The save button stays hidden until a double click on the CL type steps it.
  BtnCLType->hide();
  clRow->addWidget(TxtCLType2);
  clRow->addWidget(BtnCLType);
  grid->addWidget(new QLabel("CL Type"), r, 0);
  grid->addWidget(PnlCLType, r++, 1);
  connect(BtnCLType, &QAbstractButton::clicked, this, [this] {
    // Saving restores the normal look of the panel and the text and hides the button again,
    // undoing what the double click in eventFilter set.
    SetPanelColour(PnlCLType, ButtonFace());
    TxtCLType2->setStyleSheet("");
    BtnCLType->hide();
    (void)hub::SaveCLType(hub_);  // a failure is said in the hub's memo
  });
  TxtDataInit2 = AddValueRow(grid, r++, "Data Init.", "TxtDataInit2");
  LblStgType2 = AddValueRow(grid, r++, "Stage Type", "LblStgType2");
  LblStgVer2 = AddValueRow(grid, r++, "Stage Ver.", "LblStgVer2");
  LblVacVer2 = AddValueRow(grid, r++, "Vacuum Ver.", "LblVacVer2");
  LblMessage = AddValueRow(grid, r++, "Message", "LblMessage");
  LblMachinType = AddValueRow(grid, r++, "Machine", "LblMachinType");
  // The V1 close countdown: the hub steps it; the labels show its seconds and whether the
  // initial-data window has it enabled (red text when not).
  LblV1Close2 = AddValueRow(grid, r++, "V1 Close", "LblV1Close2");
  // The caption widget in column 0 of the row just added gets its own name, so the V1 close
  // callback can colour it along with the value.
  LblV1Close1 = qobject_cast<QLabel*>(grid->itemAtPosition(r - 1, 0)->widget());
  LblV1Close1->setObjectName("LblV1Close1");
  LblV1Close2->setText(QString::fromStdString(hub_.V1CloseLabel()));
  // This callback captures this and the destructor clears it. Any text other than "Enable" turns
  // both caption and value red; "Enable" gives them the page's normal palette.
  initData_.OnV1CloseShown = [this](const std::string& text) {
    QPalette normal = palette();
    if (text != "Enable") normal.setColor(QPalette::WindowText, Qt::red);
    for (QLabel* l : {LblV1Close1, LblV1Close2}) l->setPalette(normal);
  };

  PnlErrMsg = new QFrame;
  PnlErrMsg->setObjectName("PnlErrMsg");
  auto* err = new QHBoxLayout(PnlErrMsg);
  ScrollBarErrMsg = new QScrollBar(Qt::Horizontal);
  ScrollBarErrMsg->setObjectName("ScrollBarErrMsg");
  // The bar picks an alarm number from 0 to 100 and moves by 5 on a page click.
  ScrollBarErrMsg->setRange(0, 100);
  ScrollBarErrMsg->setPageStep(5);
  LblErrCnt = new QLabel("0");
  LblErrCnt->setObjectName("LblErrCnt");
  LblErrSts = new QLabel("False");
  LblErrSts->setObjectName("LblErrSts");
  BtnErrSet = new controls::TOrvoBtn("SET");
  BtnErrSet->setObjectName("BtnErrSet");
  BtnErrSet->SetButtonWidth(controls::TORVOButtonWidth::W60);
  err->addWidget(ScrollBarErrMsg);
  err->addWidget(LblErrCnt);
  err->addWidget(LblErrSts);
  err->addWidget(BtnErrSet);
  grid->addWidget(PnlErrMsg, r++, 0, 1, 2);
  // The panel stays hidden until HubChanged finds the hub in debug mode.
  PnlErrMsg->setVisible(false);
  // Moving the bar shows the chosen number and reads its flag from the hub again.
  connect(ScrollBarErrMsg, &QScrollBar::valueChanged, this, [this] { ShowErrorFlag(); });
  connect(BtnErrSet, &QAbstractButton::clicked, this, [this] {
    // The panel shows what it read last; SET acts on that, as the operator sees it.
    (void)hub::ToggleAlarmAsShown(hub_, ScrollBarErrMsg->value(), LblErrSts->text() != "False");
    ShowErrorFlag();
  });
  // The stretch row below the last panel keeps the rows packed at the top.
  grid->setRowStretch(r, 1);
  for (QWidget* w :
       std::initializer_list<QWidget*>{TxtHard2, TxtApType2, TxtCLType2, PnlBaseSystem2}) {
    // These four widgets send their events through eventFilter, which handles the CL type, the
    // debug toggles and the common menu.
    w->installEventFilter(this);
  }
}

TSystemPage::~TSystemPage() {
  initData_.OnV1CloseShown = nullptr;
}

void TSystemPage::Refresh() {
  // The hub is asked for version reports on every refresh of this page, before the values are
  // read.
  hub::RequestVersionReports(hub_);
  Show(TakeSystemSnapshot(hub_, initData_, aperture_, QDateTime::currentDateTime()));
}

void TSystemPage::Tick() {
  // The countdown follows every main tick, whatever page is on top.
  SetTextIfChanged(LblV1Close2, QString::fromStdString(hub_.V1CloseLabel()));
}

void TSystemPage::HubChanged() {
  PnlErrMsg->setVisible(hub_.DebugMode());
}

void TSystemPage::Show(const TSystemSnapshot& s) {
  SetTextIfChanged(TxtProtocol2, s.protocol);
  SetTextIfChanged(TxtDate2, s.date);
  SetTextIfChanged(TxtName2, s.name);
  SetTextIfChanged(TxtSoft2, s.software);
  SetTextIfChanged(TxtHard2, s.hardType);
  SetTextIfChanged(TxtMod2, s.modify);
  SetTextIfChanged(TxtVacGauge2, s.vacGauge);
  SetTextIfChanged(TxtApType2, s.apertureType);
  SetTextIfChanged(TxtDetType2, s.detector);
  SetTextIfChanged(TxtEGunType2, s.eGun);
  SetTextIfChanged(TxtCLType2, s.clType);
  SetTextIfChanged(TxtDataInit2, s.dataInit);
  SetTextIfChanged(LblStgType2, s.stageType);
  SetTextIfChanged(LblStgVer2, s.stageVersion);
  SetTextIfChanged(LblVacVer2, s.vacVersion);
  SetTextIfChanged(LblMessage, s.message);
  SetTextIfChanged(LblMachinType, s.machine);
  SetTextIfChanged(TxtSysTime1, s.pcTime);
  ApplyClockCheck(s.controllerClock, s.pc);
}

void TSystemPage::ApplyClockCheck(const std::string& controllerClock, const QDateTime& pc) {
  const hub::ClockCheck c = hub::CheckControllerClock(controllerClock, pc);
  // An unreadable controller time leaves the panel colour as it is.
  if (c == hub::ClockCheck::kInvalid) return;
  const QColor now = PnlBaseSystem2->palette().color(QPalette::Window);
  // The colour changes only between the two known colours: out of step turns a button-face panel
  // yellow, in step turns a yellow panel back, and any other colour is left alone.
  if (c == hub::ClockCheck::kOff && now == ButtonFace()) SetPanelColour(PnlBaseSystem2, kYellow);
  if (c == hub::ClockCheck::kInStep && now == kYellow) SetPanelColour(PnlBaseSystem2, ButtonFace());
}

void TSystemPage::ShowErrorFlag() {
  const int n = ScrollBarErrMsg->value();
  LblErrCnt->setText(QString::number(n));
  // BtnErrSet later reads this text back: "False" means clear and anything else means set.
  LblErrSts->setText(hub::AlarmFlagSet(hub_, n) ? "True" : "False");
}

bool TSystemPage::eventFilter(QObject* watched, QEvent* event) {
  // The date panel offers the common menu with no memo attached.
  if (CommonMenuPress(watched, event, PnlBaseSystem2, nullptr)) return true;
  if (event->type() == QEvent::MouseButtonDblClick && watched == TxtCLType2) {
    // A double click steps the CL type in the hub and marks the row as unsaved: black panel,
    // yellow text, and the save button shown until it is pressed.
    hub::StepCLType(hub_);
    SetPanelColour(PnlCLType, Qt::black);
    TxtCLType2->setStyleSheet("color: yellow");
    BtnCLType->show();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    // On release, the hardware and aperture labels return the result of the hub's debug action, so
    // that result decides whether the event is consumed.
    if (watched == TxtHard2) return hub::DebugToggleHardType(hub_);
    if (watched == TxtApType2) return hub::DebugStepApertureType(hub_);
  }
  return TMonitorPage::eventFilter(watched, event);
}

}  // namespace tarvel::ui::pages
