/*
 * Shows one row per unit id, 1 to 20, with the unit's name from kUnitNames and its request count
 * right-aligned in six characters. Update copies the counts in and sends one dataChanged for each
 * row whose count changed.
 */
#include "ui/pages/request_count_model.h"

#include <cstdio>

namespace tarvel::ui::pages {
namespace {

// Rows 0..19 are unit ids 1..20; units 16 and 17 have no name.
constexpr std::array<const char*, TRequestCountModel::kRows> kUnitNames = {"System",
                                                                           "Optics(FIB)",
                                                                           "Optics(FIB)Mon",
                                                                           "Optics(SEM)",
                                                                           "Optics(SEM)Mon",
                                                                           "ION",
                                                                           "SEM",
                                                                           "SCAN",
                                                                           "VACUUM",
                                                                           "STAGE",
                                                                           "DATA",
                                                                           "OM_Scope",
                                                                           "Wafermap",
                                                                           "DIO",
                                                                           "ADC64",
                                                                           "",
                                                                           "",
                                                                           "Power",
                                                                           "SCAN3",
                                                                           "Aperture"};

}  // namespace

TRequestCountModel::TRequestCountModel(QObject* parent) : QAbstractTableModel(parent) {}

int TRequestCountModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRows;
}

int TRequestCountModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TRequestCountModel::data(const QModelIndex& index, int role) const {
  // Only DisplayRole is answered; checkIndex rejects rows outside 0..kRows-1, so the array reads
  // below stay in range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) return {};
  const auto row = static_cast<std::size_t>(index.row());
  // Units 16 and 17 have empty names and show an empty cell.
  if (index.column() == 0) return QString::fromLatin1(kUnitNames[row]);
  char text[16];
  // %6d pads to six characters, so 42 gives four spaces then "42"; the 16-byte buffer holds any
  // int with its sign.
  std::snprintf(text, sizeof text, "%6d", counts_[row]);
  return QString::fromLatin1(text);
}

void TRequestCountModel::Update(const TCounts& counts) {
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    // An unchanged count announces nothing; each changed count is announced as its own one-cell
    // range.
    if (counts_[r] == counts[r]) continue;
    counts_[r] = counts[r];
    emit dataChanged(index(row, 1), index(row, 1), {Qt::DisplayRole});
  }
}

}  // namespace tarvel::ui::pages
