/*
 * Builds the command-info page: a checkable "Disp" button bound to the hub's command-info switch,
 * a "Clear" button that empties the hub's memo, and a read-only text view fed from that memo by a
 * TMemoMirror. HubChanged copies the hub's switch into the button, and the constructor calls it
 * once so the button starts in the hub's state.
 */
#include "ui/pages/cmd_info_page.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "hub/socket_hub.h"

namespace tarvel::ui::pages {

TCmdInfoPage::TCmdInfoPage(hub::TSocketHub& hub, QWidget* parent)
    : TMonitorPage(parent), hub_(hub) {
  setObjectName("ShtCmdInfo");
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  BtnCmdInfoDisp = new QPushButton("Disp");
  BtnCmdInfoDisp->setObjectName("BtnCmdInfoDisp");
  BtnCmdInfoDisp->setCheckable(true);
  auto* clear = new QPushButton("Clear");
  clear->setObjectName("BtnCmdInfoClear");
  row->addWidget(BtnCmdInfoDisp);
  row->addWidget(clear);
  row->addStretch();
  v->addLayout(row);
  MemoCmdInfo = new QPlainTextEdit;
  MemoCmdInfo->setObjectName("MemoCmdInfo");
  MemoCmdInfo->setReadOnly(true);
  v->addWidget(MemoCmdInfo);
  // The view must exist before the mirror that fills it; the mirror is owned by the page.
  mirror_ = std::make_unique<TMemoMirror>(hub_.MemoCmdInfo(), MemoCmdInfo);
  connect(BtnCmdInfoDisp, &QPushButton::toggled, this,
          [this](bool on) { hub_.SetCmdInfoDisp(on); });
  connect(clear, &QPushButton::clicked, this, [this] { hub_.MemoCmdInfo().Clear(); });
  HubChanged();
}

TCmdInfoPage::~TCmdInfoPage() = default;

void TCmdInfoPage::HubChanged() {
  // The blocker stops toggled while the button is set from the hub, so the handler does not write
  // the same value back.
  const QSignalBlocker block(BtnCmdInfoDisp);
  BtnCmdInfoDisp->setChecked(hub_.CmdInfoDisp());
}

}  // namespace tarvel::ui::pages
