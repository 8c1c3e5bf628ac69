/*
 * Serves a two-column table: row 0 is a header, and each later row maps to one counted
 * notification id, captioned by NotifyCaption. Update stores the counting flag and the counts. It
 * announces the whole count column when the flag flips, and otherwise only the cells whose count
 * changed.
 */
#include "ui/pages/message_count_model.h"

namespace tarvel::ui::pages {

TMessageCountModel::TMessageCountModel(QObject* parent) : QAbstractTableModel(parent) {}

int TMessageCountModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRows;
}

int TMessageCountModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TMessageCountModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) return {};
  if (index.row() == 0) return index.column() == 0 ? QString("Message") : QString("Count");
  // Row r maps to id kNotifyFirstCounted + r - 1, so row 1 is the first counted id.
  const int id = base::kNotifyFirstCounted + index.row() - 1;
  if (index.column() == 0) {
    const std::string_view caption = base::NotifyCaption(id);
    return QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size()));
  }
  // Count cells are blank while not counting; the caption column stays filled.
  if (!counting_) return QString();
  return QString::number(counts_[static_cast<std::size_t>(index.row() - 1)]);
}

void TMessageCountModel::Update(bool counting, const TCounts& counts) {
  if (counting != counting_) {
    // Every count cell appears or disappears.
    counting_ = counting;
    counts_ = counts;
    emit dataChanged(index(1, 1), index(kRows - 1, 1), {Qt::DisplayRole});
    return;
  }
  for (int i = 0; i < kCounted; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Counts are still stored while not counting, but their cells are blank then, so a change is
    // announced only while counting.
    if (counts_[k] == counts[k]) continue;
    counts_[k] = counts[k];
    if (counting_) emit dataChanged(index(i + 1, 1), index(i + 1, 1), {Qt::DisplayRole});
  }
}

}  // namespace tarvel::ui::pages
