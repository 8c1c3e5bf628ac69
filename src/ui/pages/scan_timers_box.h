// TScanTimersBox: the Scan Status page's "PADO Invalid Frame Timer " and "AxGen " groups.
//
// CmbInvalidTimer offers 5..25 ("X 100mS") and shows the configuration's invalid-frame wait:
// the item InvFrame - 5 is selected when the initial-data configuration is loaded and whenever
// it changes (without running the choice again). Choosing an item stores the wait through the
// configuration, as the initial-data window's menu does; a refusal (nothing loaded yet) is
// said in MemoSocket. EditAxGenWait shows the scan-to-grab wait of AxGen.ini as it was read at
// load. Writing that field back and the scan model's own wait come with the rest of the Scan
// page.
//
// Borrows the hub and its configuration; they must outlive the box. Main thread only.
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

class TScanTimersBox : public QWidget {
  Q_OBJECT

 public:
  explicit TScanTimersBox(hub::TSocketHub& hub, QWidget* parent = nullptr);
  ~TScanTimersBox() override;
  TScanTimersBox(const TScanTimersBox&) = delete;
  TScanTimersBox& operator=(const TScanTimersBox&) = delete;

 private:
  void ShowInvFrame(int invFrame);
  void InvFrameChosen(int item);

  hub::TSocketHub& hub_;
  QComboBox* CmbInvalidTimer = nullptr;
  QLineEdit* EditAxGenWait = nullptr;
};

}  // namespace tarvel::ui::pages
