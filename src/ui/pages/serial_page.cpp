/*
 * Builds the Serial tab: two console buttons above a text area that a TMemoMirror, held for the
 * page's life, keeps in step with the hub's console memo. Each button forwards its press to the
 * hub and then returns keyboard focus to the memo.
 */
#include "ui/pages/serial_page.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "hub/socket_hub.h"
#include "ui/controls/orvo_button.h"

namespace tarvel::ui::pages {

TSerialPage::TSerialPage(hub::TSocketHub& hub, QWidget* parent) : TMonitorPage(parent), hub_(hub) {
  setObjectName("TabShtSerial");
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* quit = new controls::TOrvoBtn("QUIT ORVO");
  quit->setObjectName("BtnQuit");
  quit->SetButtonWidth(controls::TORVOButtonWidth::W120);
  auto* restart = new controls::TOrvoBtn("START ORVO");
  restart->setObjectName("BtnRestart");
  restart->SetButtonWidth(controls::TORVOButtonWidth::W120);
  row->addWidget(quit);
  row->addWidget(restart);
  row->addStretch();
  v->addLayout(row);
  MemoOS9 = new QPlainTextEdit;
  MemoOS9->setObjectName("MemoOS9");
  v->addWidget(MemoOS9);
  // The mirror is given the widget created just above, so that widget must exist before the mirror
  // is made.
  mirror_ = std::make_unique<TMemoMirror>(hub_.MemoOS9(), MemoOS9);
  connect(quit, &QAbstractButton::clicked, this, [this] {
    hub_.BtnQuitClick();
    MemoOS9->setFocus();
  });
  connect(restart, &QAbstractButton::clicked, this, [this] {
    hub_.BtnRestartClick();
    MemoOS9->setFocus();
  });
}

TSerialPage::~TSerialPage() = default;

}  // namespace tarvel::ui::pages
