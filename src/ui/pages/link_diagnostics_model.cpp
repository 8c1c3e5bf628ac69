/*
 * Presents a TLinkDiagnostics snapshot as a four-column table: the fixed link rows, then one row
 * per unit id that has counted frames. data sends a row either to UnitCell, when UnitOfRow finds a
 * unit for it, or to LinkCell. Ages are measured against the snapshot's own takenNs. Refresh keeps
 * units_ matched to the rows, inserting rows for units that start reporting and resetting the
 * model when a unit drops out. It then announces every cell as changed.
 */
#include "ui/pages/link_diagnostics_model.h"

#include <algorithm>

namespace tarvel::ui::pages {
namespace {

using D = link::TLinkDiagnostics;

// A negative age from AgeSeconds reads as "never"; any other age is printed with three decimals,
// so 1.23456 gives "1.235".
QString Age(std::int64_t nowNs, std::int64_t thenNs) {
  const double age = D::AgeSeconds(nowNs, thenNs);
  return age < 0 ? QStringLiteral("never") : QString::number(std::max(age, 0.0), 'f', 3);
}

// "12 frames, mean 3.2 us, max 41.0 us" for a latency histogram.
QString Times(const link::TLatencyHistogram& h) {
  // Guards the mean's division against an empty histogram.
  if (h.Count() == 0) return QStringLiteral("no samples");
  // Nanoseconds to microseconds: 12 samples summing 38400 ns give a mean of 3200 ns, shown as
  // "3.2".
  const double mean = static_cast<double>(h.SumNs()) / static_cast<double>(h.Count()) / 1e3;
  return QStringLiteral("mean %1 us, max %2 us")
      .arg(mean, 0, 'f', 1)
      .arg(static_cast<double>(h.MaxNs()) / 1e3, 0, 'f', 1);
}

}  // namespace

TLinkDiagnosticsModel::TLinkDiagnosticsModel(QObject* parent) : QAbstractTableModel(parent) {}

int TLinkDiagnosticsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invalid root index has rows.
  return parent.isValid() ? 0 : kLinkRows + static_cast<int>(units_.size());
}

int TLinkDiagnosticsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TLinkDiagnosticsModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kName:
      return QStringLiteral("Name");
    case kState:
      return QStringLiteral("State");
    case kFrames:
      return QStringLiteral("Frames");
    case kAge:
      return QStringLiteral("Last (s ago)");
    default:
      return {};
  }
}

int TLinkDiagnosticsModel::UnitOfRow(int row) const {
  const int k = row - kLinkRows;
  // Row indices past the link rows index units_; with units_ {0, 3}, row kLinkRows + 1 gives unit
  // 3, and row 2 gives -1.
  return k >= 0 && k < static_cast<int>(units_.size()) ? units_[static_cast<std::size_t>(k)] : -1;
}

QVariant TLinkDiagnosticsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  if (role == Qt::TextAlignmentRole) {
    // Frames and age are right-aligned; name and state keep the default alignment.
    return index.column() >= kFrames ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  const int unit = UnitOfRow(index.row());
  return unit >= 0 ? UnitCell(unit, index.column()) : LinkCell(index.row(), index.column());
}

QString TLinkDiagnosticsModel::LinkCell(int row, int column) const {
  const D::TSnapshot& s = snapshot_;
  switch (row) {
    case kLinkRow:
      if (column == kName) return QStringLiteral("Link");
      if (column == kState) return s.linkUp ? QStringLiteral("up") : QStringLiteral("down");
      if (column == kFrames) return QString::number(s.framesReceived);
      return Age(s.takenNs, s.lastFrameNs);
    case kConnectionRow:
      if (column == kName) return QStringLiteral("Connection");
      if (column == kState) return QStringLiteral("generation %1").arg(s.generation);
      if (column == kFrames) return {};
      return Age(s.takenNs, s.connectedNs);
    case kDispatchRow:
    case kPublishRow: {
      // Both latency rows read the same way and differ only in which histogram they show and what
      // they are called.
      const link::TLatencyHistogram& h = row == kDispatchRow ? s.dispatch : s.publish;
      if (column == kName)
        return row == kDispatchRow ? QStringLiteral("Dispatch") : QStringLiteral("Publication");
      if (column == kState) return Times(h);
      if (column == kFrames) return QString::number(h.Count());
      return {};
    }
    case kErrorRow:
      if (column == kName) return QStringLiteral("Errors");
      if (column == kState) {
        return QStringLiteral("receive %1, send %2, record writes %3, unknown units %4")
            .arg(s.receiveErrors)
            .arg(s.sendErrors)
            .arg(s.recordWriteFailures)
            .arg(s.otherUnitFrames);
      }
      return {};
    default:
      return {};
  }
}

QString TLinkDiagnosticsModel::UnitCell(int unit, int column) const {
  const D::TUnit& u = snapshot_.units[static_cast<std::size_t>(unit)];
  switch (column) {
    case kName:
      return QStringLiteral("Unit %1").arg(unit);
    case kState:
      // A unit that has not reported since the link last came up holds an old value.
      if (!snapshot_.linkUp) return QStringLiteral("link down");
      // A unit whose last frame came before the current connection is reported as silent, though
      // the link is up.
      return u.lastNs >= snapshot_.connectedNs ? QStringLiteral("reporting")
                                               : QStringLiteral("silent since connect");
    case kFrames:
      return QString::number(u.frames);
    default:
      return Age(snapshot_.takenNs, u.lastNs);
  }
}

void TLinkDiagnosticsModel::Refresh(const link::TLinkDiagnostics::TSnapshot& snapshot) {
  std::vector<int> units;
  for (std::size_t u = 0; u < snapshot.units.size(); ++u) {
    // Units with no frames get no row; ids are pushed in rising order, so units stays ascending.
    if (snapshot.units[u].frames > 0) units.push_back(static_cast<int>(u));
  }
  // Counts only grow, so units normally only join; a snapshot of another source that lost a
  // unit resets the view.
  const bool onlyJoined = std::includes(units.begin(), units.end(), units_.begin(), units_.end());
  if (!onlyJoined) {
    beginResetModel();
    snapshot_ = snapshot;
    units_ = std::move(units);
    endResetModel();
    return;
  }
  // Each id not already at position k is inserted there, so units_ grows into units one row at a
  // time; old {1, 4} against new {1, 2, 4} inserts 2 at row kLinkRows + 1, then finds 4 in place.
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (k < units_.size() && units_[k] == units[k]) continue;
    const int row = kLinkRows + static_cast<int>(k);
    beginInsertRows(QModelIndex(), row, row);
    units_.insert(units_.begin() + static_cast<std::ptrdiff_t>(k), units[k]);
    endInsertRows();
  }
  snapshot_ = snapshot;
  // Ages and counts can move on every snapshot, so every cell is announced rather than tracked one
  // by one.
  emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1), {Qt::DisplayRole});
}

}  // namespace tarvel::ui::pages
