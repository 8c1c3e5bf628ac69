/*
 * Builds the IP Address page as a grid: an exclusive, latched Connect/Disconnect pair, the address
 * field and four value labels. Button clicks and field edits go to the hub. HubChanged copies the
 * hub's button states, the field's enabled state and the address back, with signals blocked.
 * Refresh writes a TNetIPSnapshot into the labels. The file name, path and address labels start
 * from the link's configuration; after that, Refresh keeps path and address current.
 */
#include "ui/pages/net_ip_page.h"

#include "ui/controls/orvo_button.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "hub/socket_hub.h"

namespace tarvel::ui::pages {

TNetIPSnapshot TakeNetIPSnapshot(const hub::TSocketHub& hub) {
  TNetIPSnapshot s;
  // The link's nonzero connected value reads as "TRUE", zero as "FALSE".
  s.connected = hub.Link().IsConnected() != 0 ? "TRUE" : "FALSE";
  s.path = QDir::currentPath();
  s.address = QString::fromStdString(hub.EditIPAdrs());
  return s;
}

TNetIPPage::TNetIPPage(hub::TSocketHub& hub, QWidget* parent) : TMonitorPage(parent), hub_(hub) {
  setObjectName("ShtNetIPAdrs");
  auto* grid = new QGridLayout(this);
  BtnConnect = new controls::TOrvoBtn("Connect");
  BtnConnect->setObjectName("BtnConnect");
  BtnConnect->SetButtonWidth(controls::TORVOButtonWidth::W120);
  BtnConnect->SetLatched(true);
  BtnDisconnect = new controls::TOrvoBtn("Disconnect");
  BtnDisconnect->setObjectName("BtnDisconnect");
  BtnDisconnect->SetButtonWidth(controls::TORVOButtonWidth::W120);
  BtnDisconnect->SetLatched(true);
  auto* group = new QButtonGroup(this);
  group->addButton(BtnConnect);
  group->addButton(BtnDisconnect);
  group->setExclusive(true);
  EditIPAdrs = new QLineEdit;
  EditIPAdrs->setObjectName("EditIPAdrs");
  grid->addWidget(BtnConnect, 0, 0);
  grid->addWidget(BtnDisconnect, 0, 1);
  grid->addWidget(new QLabel("IP Address"), 1, 0);
  grid->addWidget(EditIPAdrs, 1, 1);
  int r = 2;
  TxtNetSts2 = AddValueRow(grid, r++, "Connected", "TxtNetSts2");
  TxtPath2 = AddValueRow(grid, r++, "Path", "TxtPath2");
  TxtFName2 = AddValueRow(grid, r++, "File Name", "TxtFName2");
  TxtAdrs2 = AddValueRow(grid, r++, "Address", "TxtAdrs2");
  grid->setRowStretch(r, 1);
  TxtFName2->setText(QString::fromStdString(hub_.Link().IniFileName));
  TxtPath2->setText(QString::fromStdString(hub_.Link().Path));
  TxtAdrs2->setText(QString::fromStdString(hub_.Link().IPAddr));
  // User actions only: a programmatic state change does not click.
  connect(BtnConnect, &QAbstractButton::clicked, this, [this] {
    // The hub is pressed only when its Connect is not already down, so clicking a held Connect
    // again does nothing; Disconnect below works the same way.
    if (!hub_.ConnectDown()) hub_.PressConnect();
  });
  connect(BtnDisconnect, &QAbstractButton::clicked, this, [this] {
    if (!hub_.DisconnectDown()) hub_.PressDisconnect();
  });
  // textEdited fires for typing only, not for setText, so showing the hub's address in HubChanged
  // does not echo back to the hub.
  connect(EditIPAdrs, &QLineEdit::textEdited, this,
          [this](const QString& t) { hub_.SetEditIPAdrs(t.toStdString()); });
  // Shows the hub's state once at construction, before the window's first HubChanged.
  HubChanged();
}

void TNetIPPage::Refresh() {
  Show(TakeNetIPSnapshot(hub_));
}

void TNetIPPage::Show(const TNetIPSnapshot& s) {
  SetTextIfChanged(TxtNetSts2, s.connected);
  SetTextIfChanged(TxtPath2, s.path);
  SetTextIfChanged(TxtAdrs2, s.address);
}

void TNetIPPage::HubChanged() {
  // Signals are blocked while the checked states are set, so mirroring the hub raises no toggled
  // signals.
  const QSignalBlocker b1(BtnConnect), b2(BtnDisconnect);
  BtnConnect->setChecked(hub_.ConnectDown());
  BtnDisconnect->setChecked(hub_.DisconnectDown());
  EditIPAdrs->setEnabled(hub_.EditIPAdrsEnabled());
  const QString address = QString::fromStdString(hub_.EditIPAdrs());
  // The text is compared first so an unchanged address keeps the field's cursor where it is.
  if (EditIPAdrs->text() != address) EditIPAdrs->setText(address);
}

}  // namespace tarvel::ui::pages
