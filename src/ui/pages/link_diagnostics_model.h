// TLinkDiagnosticsModel: the link's staleness and cost figures as a table, for the "Socket Data"
// page.
//
// Rows: first the link rows (kLinkRows: the link, its connection, the dispatch and the
// publication times, the error counters), then one row per unit id that has reported at least
// one frame, in unit order. Columns: name, state, frames, and the age in seconds of the last
// event ("never" when there was none). The page hands it a TLinkDiagnostics snapshot on each
// refresh; ages are taken against the snapshot's own time. Units that report for the first time
// are inserted as rows; every other change is announced as changed cells. Read-only. Main
// thread only.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

#include "link/link_diagnostics.h"

namespace tarvel::ui::pages {

class TLinkDiagnosticsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName = 0, kState, kFrames, kAge, kColumns };
  enum LinkRow { kLinkRow = 0, kConnectionRow, kDispatchRow, kPublishRow, kErrorRow, kLinkRows };

  explicit TLinkDiagnosticsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void Refresh(const link::TLinkDiagnostics::TSnapshot& snapshot);

  // The unit id shown in `row`, or -1 for a link row or a row past the end.
  int UnitOfRow(int row) const;

 private:
  QString LinkCell(int row, int column) const;
  QString UnitCell(int unit, int column) const;

  link::TLinkDiagnostics::TSnapshot snapshot_;
  std::vector<int> units_;  // unit ids with a row, ascending
};

}  // namespace tarvel::ui::pages
