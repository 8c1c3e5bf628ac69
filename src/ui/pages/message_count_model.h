// TMessageCountModel: the Service page's notification grid (GridMsgCnt) as a table model.
//
// Row 0 is the header "Message" / "Count"; rows 1..19 are the counted notification ids
// 1127..1145 (row = id - 1126) with their captions and, while "Msg Count Up" is down, their
// counts (empty while it is up, as nothing is counted then). The page hands it a snapshot of
// the hub's client-notification state; only the cells that changed are announced. Read-only.
// Main thread only.
#pragma once

#include <QAbstractTableModel>

#include <array>

#include "base/notification_ids.h"

namespace tarvel::ui::pages {

class TMessageCountModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kCounted = base::kNotifyLastCounted - base::kNotifyFirstCounted + 1;
  static constexpr int kRows = kCounted + 1;
  using TCounts = std::array<int, kCounted>;

  explicit TMessageCountModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // `counting`: "Msg Count Up" is down; counts[i] is the count of id 1127 + i.
  void Update(bool counting, const TCounts& counts);

 private:
  bool counting_ = false;
  TCounts counts_{};
};

}  // namespace tarvel::ui::pages
