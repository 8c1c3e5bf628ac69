// TNetIPPage: the "IP Address" page of "Net.".
//
// "Connect" and "Disconnect" (a grouped pair) and the address field EditIPAdrs are the hub's:
// the buttons press the hub's, the field's edits go to the hub, and HubChanged shows the hub's
// state back. The refresh shows a TNetIPSnapshot: whether the link is connected (TxtNetSts2),
// the current directory (TxtPath2) and the address in the field (TxtAdrs2); the connection
// file's name (TxtFName2) is set once.
#pragma once

#include "ui/pages/monitor_page.h"

class QLineEdit;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::controls {
class TOrvoBtn;
}

namespace tarvel::ui::pages {

struct TNetIPSnapshot {
  QString connected, path, address;
};
TNetIPSnapshot TakeNetIPSnapshot(const hub::TSocketHub& hub);

class TNetIPPage : public TMonitorPage {
  Q_OBJECT

 public:
  explicit TNetIPPage(hub::TSocketHub& hub, QWidget* parent = nullptr);

  std::string_view Key() const override { return "net"; }
  QString Caption() const override { return "IP Address"; }
  void Refresh() override;
  void HubChanged() override;
  void Show(const TNetIPSnapshot& s);

 private:
  hub::TSocketHub& hub_;
  controls::TOrvoBtn* BtnConnect = nullptr;
  controls::TOrvoBtn* BtnDisconnect = nullptr;
  QLineEdit* EditIPAdrs = nullptr;
  QLabel *TxtNetSts2, *TxtPath2, *TxtFName2, *TxtAdrs2;
};

}  // namespace tarvel::ui::pages
