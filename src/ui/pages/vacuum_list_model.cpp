/*
 * Turns one vacuum list into a two-column table: the name tables give column 0's captions, and
 * values_ holds column 1's texts by row. Update is the only writer; it converts each raw value
 * with ValueText and hands the text to SetCell. Caption, Title and ValueText are static and read
 * only the tables and the list kind. The row count comes from TVacuumServices::kRows, not from the
 * tables' lengths.
 */
#include "ui/pages/vacuum_list_model.h"

#include <array>
#include <string_view>

namespace tarvel::ui::pages {
namespace {

using services::TVacList;

// Captions of the parts list by list index; indices 31, 38, 39 and 40 are the entries IsGasValve
// picks out.
constexpr std::array<std::string_view, 72> kPartNames = {
    "MP_MC",      "RP_MC",     "UV_MP_MC",  "LV_MP_MC",   "LK_RP_MC",   "LK_MC",     "BV_MP_MC",
    "PI_MC",      "PE_MC",     "MV_SUB",    "MP_SUB",     "RP_SUB",     "UV_MP_SUB", "LV_MP_SUB",
    "LK_RP_SUB",  "LK_SUB",    "BV_MP_SUB", "BV_MV_SUB",  "PI_SUB",     "PE_SUB",    "MV_IG",
    "MP_IG",      "RP_IG",     "UV_MP_IG",  "LV_MP_IG",   "LK_RP_IG",   "LK_IG",     "BV_MP_IG",
    "BV_MV_IG",   "PI_IG",     "PE_IG",     "MV_GAS",     "MV_FE",      "UP_MP_FE",  "LP_MP_FE",
    "UP_PE_FE",   "LP_PE_FE",  "SLK_SUB",   "MV_GAS2",    "MV2_GAS",    "MV2_GAS2",  "BA_SP1_MC",
    "BA_SP2_MC",  "PE_SP2_MC", "BV_MV_FE",  "BV_MV2_IG",  "AIR_IG",     "MP2_MC",    "MP3_MC",
    "MP4_MC",     "BV2_MP_MC", "LV_MP2_MC", "LV_MP3_MC",  "LV_MP4_MC",  "LK2_MC",    "AIR_MC",
    "AIR2_MC",    "PI2_MC",    "PE2_MC",    "PR_MP_MC",   "PR_MP2_MC",  "PR_MP3_MC", "PR_MP4_MC",
    "PR_RP_MC",   "LV2_MP_MC", "MP2_SUB",   "UV_MP2_SUB", "LV_MP2_SUB", "AIR_SUB",   "PR_MP_SUB",
    "PR_MP2_SUB", "PR_RP_SUB",
};
constexpr std::array<std::string_view, 115> kStatusNames = {
    "MC",
    "SUB",
    "IG",
    "CS",
    "GAS_NOZZLE",
    "DEGAS",
    "LIGHT",
    "ARM",
    "HV_IG",
    "HV_MC",
    "DOOR_MC",
    "DOOR_SUB",
    "FE",
    "HV_FE",
    "ECHUCK",
    "MCHUCK",
    "ECHUCK_VTYPE",
    "CS1",
    "CS2",
    "CS1_TYPE",
    "CS2_TYPE",
    "CS1_RELEASE",
    "CS2_RELEASE",
    "UPPER_WAFER",
    "LOWER_WAFER",
    "MC_WAFER",
    "STAGE_POSI",
    "SUB_AIR",
    "MV_SUB_CLOSE",
    "DOOR_CLOSE",
    "CTOC_DOOR",
    "STAGE_POSI_XYR",
    "STAGE_POSI_Z",
    "STAGE_POSI_T",
    "MCHUCK_SEN",
    "HV_PMT",
    "BEEP",
    "Pos-X",
    "Pos-Y",
    "Pos-R",
    "Wafer ON/OFF Sens.",
    "Arm Trans. Pos.",
    "GAS2_NOZZLE",
    "DEGAS2",
    "Elevator",
    "HV_Sub",
    "MGS Nozzle",
    "MGS GasA Valve",
    "MGS GasB Valve",
    "MGS GasC Valve",
    "MGS GasD Valve",
    "MGS GasE Valve",
    "MGS W-Gas Valve",
    "MGS EVAC Open",
    "MGS GasA Open",
    "MGS GasB Open",
    "MGS GasC Open",
    "MGS GasD Open",
    "MGS GasE Open",
    "MGS Gas Open",
    "XLock",
    "4Ch. EVAC.A Open",
    "4Ch. EVAC.B Open",
    "4Ch. EVAC.C Open",
    "4Ch. EVAC.D Open",
    "4Ch. MGS GasA Open",
    "4Ch. MGS GasB Open",
    "4Ch. MGS GasC Open",
    "4Ch. MGS GasD Open",
    "Aperture",
    "Frame Lock",
    "Mask  Lock",
    "Z-SENSOR_LIMIT",
    "Z-SENSOR_SHUTTER",
    "CCD_LASER",
    "LIGHT2",
    "LIFT_TILT",
    "STAGE_GATE_Y",
    "STAGE_ROTATE_0",
    "STAGE_ROTATE_90",
    "STAGE_ROTATE_180",
    "STAGE_ROTATE_270",
    "STAGE_ROTATE_X",
    "STAGE_ROTATE_Y",
    "STAGE_ROTATE_Z",
    "STAGE_CAST_Z",
    "ARM_OUT",
    "ARM_CENTER",
    "ARM_IN",
    "ARM_MAIN",
    "Cast Detect.1(High)",
    "Cast Detect.1(Low)",
    "Cast Detect.2(High)",
    "Cast Detect.2(Low)",
    "Trans. Cast Direc.1",
    "Trans. Cast Direc.2",
    "Mask Lift",
    "Cast Lift",
    "Lift Cast Home",
    "Lift Cast Hook",
    "MGS GasF Valve",
    "MGS GasG Valve",
    "MGS GasH Valve",
    "MGS GasF Open",
    "MGS GasG Open",
    "MGS GasH Open",
    "4Ch. EVAC.E Open",
    "4Ch. EVAC.F Open",
    "4Ch. EVAC.G Open",
    "4Ch. EVAC.H Open",
    "Gun  EVAC.1 Open",
    "Gun  EVAC.2 Open",
    "Filter Bypass Open",
    "Mask Toplate",
    "Mask Sens. Shutter",
};
// Captions of the sensor list by index. The empty entries (4 to 7, 14, 15, 23, 29 to 31, 61 to 63)
// are exactly the indices that neither SensorIsValve nor SensorIsSwitch accepts, so an unnamed row
// shows no value text either.
constexpr std::array<std::string_view, 102> kSensorNames = {
    "MV_IG",
    "BV_MV_IG",
    "BV_MV2_IG",
    "LK_IG",
    "",
    "",
    "",
    "",
    "LV_MP_MC",
    "BV_MP_MC",
    "BV2_MP_MC",
    "LV2_MP_MC",
    "LK_MC",
    "LK2_MC",
    "",
    "",
    "LV_MP_SUB",
    "UV_MP_SUB",
    "UV_MP2_SUB",
    "LK_SUB",
    "BV_MP_SUB",
    "MV_SUB_OPEN",
    "MV_SUB_CLOSE",
    "",
    "PR_RP_MC",
    "PR_MP_MC",
    "PR_MP4_MC",
    "PR_RP_SUB",
    "PR_MP_SUB",
    "",
    "",
    "",
    "Stage Home X",
    "Stage Home Y",
    "Stage Home Z",
    "Stage Home R",
    "Stage Rotate X",
    "Stage Rotate Y",
    "Stage Rotate Z",
    "Cast Posi. Z",
    "Gate Posi. Y",
    "Rotate Deg 0",
    "Rotate Deg 90",
    "Rotate Deg 180",
    "Rotate Deg 270",
    "Lift Level",
    "Lift Vrtical",
    "Lift Level Slow",
    "Lift Vrtical Slow",
    "Lift Level Limit",
    "Lift Vrtical Limit",
    "Lift Upper 1",
    "Lift Upper 2",
    "Lift Upper 3",
    "Lift Upper 4",
    "Lift Lower 1",
    "Lift Lower 2",
    "Lift Lower 3",
    "Lift Lower 4",
    "Lift Cast Hook",
    "Lift Cast Home",
    "",
    "",
    "",
    "Arm Out",
    "Arm Center",
    "Arm In",
    "Arm Main",
    "Cast Main",
    "Trans. Cast Direc.1",
    "Trans. Cast Direc.2",
    "Cast Sub",
    "Mask Sub",
    "Cast Loader",
    "Mask Loader",
    "Door Open",
    "Door Close",
    "Depo Nozzle Up",
    "Depo Nozzle Down",
    "Etch Nozzle Up",
    "Etch Nozzle Down",
    "N2 Gas Alarm",
    "Air Gas Alarm",
    "Vibration Alarm",
    "Inverter Alarm",
    "Cooling Alarm",
    "Z-Sens Limit High",
    "Z-Sens Limit Low",
    "Z-Sens Limit Go",
    "Shutter Open",
    "Cast Detect.1(High)",
    "Cast Detect.1(Low)",
    "Cast Detect.2(High)",
    "Cast Detect.2(Low)",
    "Arm Center Limit",
    "Arm In Limit",
    "Mask Lock On",
    "Mask Lock Off",
    "Frame Lock On",
    "Trans. Inside Area",
    "Mask Toplate",
    "Mask Sens. Shutter",
};

// Part indices whose values follow the valve texts in ValueText instead of the four part states;
// they line up with the MV_GAS, MV_GAS2, MV2_GAS and MV2_GAS2 captions.
bool IsGasValve(int i) {
  return i == 31 || i == 38 || i == 39 || i == 40;
}

// The sensors shown as a valve: "OPEN"/"CLOSE"; as a switch: "ON"/"OFF"; others: nothing.
bool SensorIsValve(int i) {
  // Valve sensors are 0 to 3, 8 to 13, 16 to 20 and 89; any nonzero value reads "OPEN", e.g. index
  // 10 with value 2.
  return (i >= 0 && i <= 3) || (i >= 8 && i <= 13) || (i >= 16 && i <= 20) || i == 89;
}
// Switch sensors cover 21, 22, 24 to 28, 32 to 60, 64 to 88 and 90 to 101. The two sets share no
// index, and together they cover every named entry of kSensorNames.
bool SensorIsSwitch(int i) {
  return i == 21 || i == 22 || (i >= 24 && i <= 28) || (i >= 32 && i <= 60) ||
         (i >= 64 && i <= 88) || (i >= 90 && i <= 101);
}

// Entries the services keep for this list. Rows past the end of a caption table get an empty
// caption.
int Rows(TVacList list) {
  return services::TVacuumServices::kRows[static_cast<std::size_t>(list)];
}

}  // namespace

// values_ has one slot per model row, title included, so every row that rowCount reports can be
// indexed.
TVacuumListModel::TVacuumListModel(TVacList list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), values_(static_cast<std::size_t>(Rows(list) + 1)) {}

// An index outside the list's table leaves name empty, so the caption comes out empty rather than
// being read out of range.
QString TVacuumListModel::Caption(TVacList list, int index) {
  std::string_view name;
  switch (list) {
    case TVacList::kParts:
      if (index >= 0 && index < static_cast<int>(kPartNames.size())) name = kPartNames[index];
      break;
    case TVacList::kStatuses:
      if (index >= 0 && index < static_cast<int>(kStatusNames.size())) name = kStatusNames[index];
      break;
    case TVacList::kSensors:
      if (index >= 0 && index < static_cast<int>(kSensorNames.size())) name = kSensorNames[index];
      break;
  }
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString TVacuumListModel::Title(TVacList list) {
  switch (list) {
    case TVacList::kParts:
      return "Parts";
    case TVacList::kStatuses:
      return "Status";
    case TVacList::kSensors:
      return "Sensor";
  }
  return {};
}

// Examples: parts index 0 with v = 2 gives "ON" and with v = 7 an empty text; index 31 with v = 7
// gives "NONE"; a status of -3 gives "-3".
QString TVacuumListModel::ValueText(TVacList list, int index, std::int16_t v) {
  switch (list) {
    case TVacList::kParts:
      if (IsGasValve(index)) return v == 0 ? "CLOSE" : v == 1 ? "OPEN" : "NONE";
      switch (v) {
        case 0:
          return "NONE";
        case 1:
          return "OFF";
        case 2:
          return "ON";
        case 3:
          return "ALARM";
        default:
          return {};
      }
    case TVacList::kStatuses:
      return QString::number(v);
    case TVacList::kSensors:
      if (SensorIsValve(index)) return v != 0 ? "OPEN" : "CLOSE";
      if (SensorIsSwitch(index)) return v != 0 ? "ON" : "OFF";
      return {};
  }
  return {};
}

int TVacuumListModel::rowCount(const QModelIndex& parent) const {
  // One row per list entry plus the title row; a valid parent asks for children, which a flat
  // table does not have.
  return parent.isValid() ? 0 : Rows(list_) + 1;
}

int TVacuumListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TVacuumListModel::data(const QModelIndex& index, int role) const {
  // checkIndex rejects rows and columns outside rowCount and columnCount, so the values_ lookup
  // below stays in range.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) return {};
  if (index.column() == 1) return values_[static_cast<std::size_t>(index.row())];
  // Column 0 holds the title in row 0 and otherwise the caption of list index row - 1; e.g. row 1
  // captions index 0.
  return index.row() == 0 ? Title(list_) : Caption(list_, index.row() - 1);
}

// row must lie in 0 to Rows(list_); Update passes only row 0 and rows 1 to shown.
void TVacuumListModel::SetCell(int row, const QString& text) {
  QString& cell = values_[static_cast<std::size_t>(row)];
  if (cell == text) return;
  cell = text;
  // Only column 1 of that one row is announced, and only for DisplayRole.
  emit dataChanged(this->index(row, 1), this->index(row, 1), {Qt::DisplayRole});
}

void TVacuumListModel::Update(int reported,
                              const std::vector<std::optional<std::int16_t>>& values) {
  // Row 0's value is the length the controller reported, which may differ from the number of
  // values that arrive.
  SetCell(0, QString::number(reported));
  // Example: with Rows(list_) = 72, 80 values update rows 1 to 72 and the rest are dropped; 50
  // values update rows 1 to 50.
  const int shown = std::min(static_cast<int>(values.size()), Rows(list_));
  for (int i = 0; i < shown; ++i) {
    const std::optional<std::int16_t>& v = values[static_cast<std::size_t>(i)];
    // An entry that could not be read clears its cell instead of keeping the previous text.
    SetCell(i + 1, v ? ValueText(list_, i, *v) : QString());
  }
}

}  // namespace tarvel::ui::pages
