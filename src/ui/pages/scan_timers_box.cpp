/*
 * Builds the Scan Status page's two timer groups and keeps the invalid-frame combo box in step
 * with the hub's initial-data configuration. The constructor fills the combo with one item per
 * frame value from kMinInvFrame to kMaxInvFrame. It installs two callbacks on the configuration,
 * which the destructor clears, and shows the current values at once if the configuration is
 * already loaded. ShowInvFrame maps a stored value to an item index with signals blocked;
 * InvFrameChosen maps the chosen index back to a value and asks the configuration to store it.
 */
#include "ui/pages/scan_timers_box.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "config/sys_init_data.h"
#include "hub/hub_texts.h"
#include "hub/socket_hub.h"

namespace tarvel::ui::pages {

TScanTimersBox::TScanTimersBox(hub::TSocketHub& hub, QWidget* parent) : QWidget(parent), hub_(hub) {
  config::TSysInitData& data = hub_.InitData();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);

  auto* inv = new QGroupBox("PADO Invalid Frame Timer ");
  auto* invRow = new QHBoxLayout(inv);
  CmbInvalidTimer = new QComboBox;
  CmbInvalidTimer->setObjectName("CmbInvalidTimer");
  for (int f = config::TSysInitData::kMinInvFrame; f <= config::TSysInitData::kMaxInvFrame; ++f)
    CmbInvalidTimer->addItem(QString::number(f));
  // Nothing is selected until a loaded configuration says which value to show.
  CmbInvalidTimer->setCurrentIndex(-1);
  invRow->addWidget(CmbInvalidTimer);
  invRow->addWidget(new QLabel("X 100mS"));
  row->addWidget(inv);

  auto* axGen = new QGroupBox("AxGen ");
  axGen->setToolTip("Double Click: Read 'AxGen.ini'");
  auto* axGenRow = new QHBoxLayout(axGen);
  EditAxGenWait = new QLineEdit;
  EditAxGenWait->setObjectName("EditAxGenWait");
  EditAxGenWait->setReadOnly(true);  // writing it back comes with the Scan page
  axGenRow->addWidget(EditAxGenWait);
  row->addWidget(axGen);

  // Only the user's choice stores a value; a selection made to show the configuration does not.
  connect(CmbInvalidTimer, &QComboBox::activated, this, &TScanTimersBox::InvFrameChosen);
  // Both callbacks capture this, so the destructor must null them before the box is gone.
  data.OnInvFrameChanged = [this](int invFrame) { ShowInvFrame(invFrame); };
  data.OnScanToGrabWaitRead = [this](const std::string& wait) {
    EditAxGenWait->setText(QString::fromStdString(wait));
  };
  if (data.Loaded()) {
    ShowInvFrame(data.InvFrame());
    EditAxGenWait->setText(QString::fromStdString(data.ScanToGrabWait()));
  }
}

TScanTimersBox::~TScanTimersBox() {
  config::TSysInitData& data = hub_.InitData();
  data.OnInvFrameChanged = nullptr;
  data.OnScanToGrabWaitRead = nullptr;
}

void TScanTimersBox::ShowInvFrame(int invFrame) {
  // The item index is the value minus kMinInvFrame: a value two above the minimum selects item 2,
  // and a value below it gives a negative index and selects nothing.
  const int item = invFrame - config::TSysInitData::kMinInvFrame;
  // Signals stay blocked while the configuration's value is shown, so the selection notifies no
  // listener of the combo box.
  const QSignalBlocker quiet(CmbInvalidTimer);
  // A value the box does not offer (a file edited by hand) selects nothing.
  CmbInvalidTimer->setCurrentIndex(item >= 0 && item < CmbInvalidTimer->count() ? item : -1);
}

void TScanTimersBox::InvFrameChosen(int item) {
  config::TSysInitData& data = hub_.InitData();
  // The index is turned back into a value, so item 0 stores kMinInvFrame.
  const base::Status s = data.ChooseInvFrame(config::TSysInitData::kMinInvFrame + item);
  if (s.ok()) return;
  // On a refusal the reason goes to the socket memo with a timestamp, and the combo returns to the
  // stored value, so the box never keeps showing a value the configuration did not accept.
  hub_.MemoSocket().Add(
      hub::StampedLine("Invalid frame timer: " + s.message(), QDateTime::currentDateTime()));
  ShowInvFrame(data.InvFrame());  // back to what the configuration holds
}

}  // namespace tarvel::ui::pages
