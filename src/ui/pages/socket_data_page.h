// TSocketDataPage: the "Socket Data" page of "Net.", the link's counters and the socket memo.
//
// The refresh shows a TSocketDataSnapshot of the link manager: "%d(%d)" send and receive counts
// with their error counts, the last receive status, the last socket error and its text, the
// duplicate count and the pending re-entries. The "Comm. Log  " boxes switch the link's
// per-unit command log (their tags are the unit ids). MemoSocket mirrors the hub's socket memo
// and carries the common popup menu (marking itself for "Clear Memo").
//
// Below the memo, GridLinkDiag shows the link diagnostics (link up, generation, the age of the
// last frame of each unit, the dispatch and publication times), refreshed with the page.
#pragma once

#include <QString>

#include <array>
#include <memory>

#include "ui/pages/link_diagnostics_model.h"
#include "ui/pages/monitor_page.h"

class QCheckBox;
class QTableView;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

struct TSocketDataSnapshot {
  QString sent, received, receiveStatus, socketError, socketErrorText, duplicates, reentries;
};
TSocketDataSnapshot TakeSocketDataSnapshot(const hub::TSocketHub& hub);

class TSocketDataPage : public TMonitorPage {
  Q_OBJECT

 public:
  // The "Comm. Log  " boxes: caption and unit id.
  static constexpr std::array<std::pair<const char*, int>, 5> kCommLog = {
      {{"Vacuum", 9}, {"Stage", 10}, {"Hard3", 23}, {"System", 1}, {"Optics", 2}}};

  TSocketDataPage(hub::TSocketHub& hub, const link::TLinkDiagnostics& diagnostics,
                  QWidget* parent = nullptr);
  ~TSocketDataPage() override;

  std::string_view Key() const override { return "data"; }
  QString Caption() const override { return "Socket Data"; }
  void Refresh() override;
  void HubChanged() override;
  void Show(const TSocketDataSnapshot& s);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  hub::TSocketHub& hub_;
  const link::TLinkDiagnostics& diagnostics_;
  TLinkDiagnosticsModel diagnosticsModel_;
  QLabel *TxtSockOut2, *TxtSockIn2, *LblInErr2, *LblSockError2, *LblSockError3, *LblSockTst2,
      *LblSockIn2;
  std::array<QCheckBox*, kCommLog.size()> commLogBoxes_{};
  QPlainTextEdit* MemoSocket = nullptr;
  std::unique_ptr<TMemoMirror> mirror_;
  QTableView* GridLinkDiag = nullptr;
};

}  // namespace tarvel::ui::pages
