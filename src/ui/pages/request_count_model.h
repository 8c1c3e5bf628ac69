// TRequestCountModel: the Service page's "Info. Request" grid (GridInfo) as a table model.
//
// Row i is unit id i + 1: column 0 the unit's name, column 1 the link manager's request counter
// of that unit, "%6d". The page hands it a snapshot of the counters on each refresh; only the
// cells that changed are announced. Read-only. Main thread only.
#pragma once

#include <QAbstractTableModel>

#include <array>

namespace tarvel::ui::pages {

class TRequestCountModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kRows = 20;  // unit ids 1..20
  using TCounts = std::array<int, kRows>;

  explicit TRequestCountModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Update(const TCounts& counts);

 private:
  TCounts counts_{};
};

}  // namespace tarvel::ui::pages
