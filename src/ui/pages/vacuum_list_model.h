// TVacuumListModel: one grid of the vacuum Status page (parts, statuses or sensors) as a table
// model.
//
// Row 0 holds the list's title and the length the controller reported; row k (k >= 1) names list
// index k - 1 and shows its value as the list's rule says (parts: "NONE"/"OFF"/"ON"/"ALARM", the
// gas valves "CLOSE"/"OPEN"/"NONE"; statuses in decimal; sensors "OPEN"/"CLOSE", "ON"/"OFF" or
// nothing by index). Rows beyond what the report and the record hold stay as they were (empty
// until first shown). Only the cells that changed are announced. Read-only; main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "services/vacuum_services.h"

namespace tarvel::ui::pages {

class TVacuumListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TVacuumListModel(services::TVacList list, QObject* parent = nullptr);

  // The caption of list index i ("" for an unnamed sensor row).
  static QString Caption(services::TVacList list, int index);
  static QString Title(services::TVacList list);
  // The text of value v at list index i.
  static QString ValueText(services::TVacList list, int index, std::int16_t v);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // `reported` is the list length as reported; values[i] the value of index i (nullopt: the
  // record could not be read; the cell shows nothing).
  void Update(int reported, const std::vector<std::optional<std::int16_t>>& values);

 private:
  void SetCell(int row, const QString& text);

  services::TVacList list_;
  std::vector<QString> values_;  // column 1, by row
};

}  // namespace tarvel::ui::pages
