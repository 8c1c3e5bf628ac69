/*
 * Builds the magnification reference grid from four run tables, one per dial mode, and keeps reads
 * and writes inside its bounds. The tables number rows from 1, and Fill stores them from index 0.
 */
#include "services/hard3_settings.h"

#include <cstddef>

namespace tarvel::services {

namespace {

// Runs of rows (1-based, inclusive) and their start value; rows not listed hold 1.
struct TRun {
  int first, last;
  std::int32_t value;
};

// Example: the first run sets rows 1 to 6, that is indices 0 to 5, to 15.
constexpr TRun kFibOl[] = {{1, 6, 15},  {7, 7, 13},  {8, 8, 10},  {9, 9, 6},   {10, 10, 4},
                           {11, 11, 2}, {12, 12, 6}, {13, 13, 4}, {14, 14, 3}, {15, 15, 2}};
constexpr TRun kFibStg[] = {{1, 8, 100},  {9, 9, 65},  {10, 10, 48}, {11, 11, 30},
                            {12, 12, 16}, {13, 13, 8}, {14, 14, 6},  {15, 15, 2}};
constexpr TRun kSemOl[] = {{1, 5, 68},   {6, 6, 50},   {7, 7, 36},   {8, 8, 28},
                           {9, 9, 26},   {10, 10, 22}, {11, 11, 20}, {12, 12, 19},
                           {13, 13, 17}, {14, 17, 16}, {18, 24, 15}};
constexpr TRun kSemStg[] = {{1, 9, 30},  {10, 10, 20}, {11, 11, 15}, {12, 12, 10},
                            {13, 13, 6}, {14, 14, 4},  {15, 15, 3},  {16, 16, 2}};

template <std::size_t N>
void Fill(std::array<std::int32_t, base::THard3Settings::kDialGainRows>& column,
          const TRun (&runs)[N]) {
  // Filling with 1 first gives every row that no run names the value 1, such as rows 16 to 32 of
  // the FIB columns.
  column.fill(1);
  for (const TRun& r : runs) {
    for (int row = r.first; row <= r.last; ++row)
      column[static_cast<std::size_t>(row - 1)] = r.value;
  }
}

}  // namespace

TMagRefTable::TMagRefTable() {
  Fill(gains_[0], kFibOl);
  Fill(gains_[1], kFibStg);
  Fill(gains_[2], kSemOl);
  Fill(gains_[3], kSemStg);
}

std::int32_t TMagRefTable::DialGain(int mode, int row) const {
  // A mode or row outside the grid reads 0, and SetDialGain ignores it.
  if (!Inside(mode, row)) return 0;
  return gains_[static_cast<std::size_t>(mode)][static_cast<std::size_t>(row)];
}

void TMagRefTable::SetDialGain(int mode, int row, std::int32_t value) {
  if (!Inside(mode, row)) return;
  gains_[static_cast<std::size_t>(mode)][static_cast<std::size_t>(row)] = value;
}

}  // namespace tarvel::services
