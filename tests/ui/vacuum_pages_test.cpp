// The vacuum pages: captions and row counts, what a refresh shows (and that it sends nothing),
// the keyword list sending exactly the chosen keyword, the SEM valve button's hold, the debug
// edits through double-clicks and the checked system-error edit, and the sequences' panel.
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "ui/controls/orvo_button.h"
#include "ui/pages/monitor_page.h"
#include "ui/pages/vacuum_list_model.h"
#include "window_test.h"

namespace tarvel::ui {
namespace {

using services::TVacList;
using services::TVacuumServices;

// Builds the graph and the monitor form and shows it. The offline simulator hook is replaced so
// that every keyword sent lands in sent_ instead.
class VacuumPagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    MakeGraph();
    MakeForm();
    ShowForm();
    // Without a link the keywords go to the offline simulator; the test stands in for it.
    graph_->VacuumServices().SetSimulator(
        [this](const std::string& k) {
          // Returning Ok makes the vacuum services treat each send as successful.
          sent_.push_back(k);
          return base::Status::Ok();
        },
        {});
  }
  // Column 1 is the value column by default; column 0 holds the captions.
  QString Cell(const char* grid, int row, int column = 1) {
    QAbstractItemModel* m = Find<QTableView>(grid)->model();
    return m->data(m->index(row, column)).toString();
  }
  // A vacuum report of groups 1 and 2 with the given statuses, as the controller sends it.
  void ReportStatuses(const std::map<int, int>& statuses, int n1 = 115, int n2 = 72) {
    // The payload is laid out as u16 n1, u16 n2, n1 status words (absent keys are 0), n2 zero
    // words, a u16 0 and an i32 0, all big-endian. With n1 = n2 = 0 only the counts and trailer
    // remain.
    base::ByteWriter w;
    w.u16be(static_cast<std::uint16_t>(n1)).u16be(static_cast<std::uint16_t>(n2));
    for (int i = 0; i < n1; ++i) {
      const auto it = statuses.find(i);
      // Keys at or beyond n1 are never read, so they are dropped.
      w.u16be(static_cast<std::uint16_t>(it == statuses.end() ? 0 : it->second));
    }
    for (int i = 0; i < n2; ++i) w.u16be(0);
    w.u16be(0).i32be(0);
    // The frame is delivered straight to the vacuum model, as if it came from the link.
    graph_->Models().Vacuum.Receive({9, 1, 2}, w.bytes());
  }
  void Refresh(const char* key) { form_->Page(key)->Refresh(); }
  void DoubleClickRow(const char* grid, int row) {
    auto* view = Find<QTableView>(grid);
    const QModelIndex i = view->model()->index(row, 0);
    // Scrolling first keeps visualRect inside the viewport; without it a far row such as 137 would
    // be clicked off-screen.
    view->scrollTo(i);
    // A view takes a double-click only on the row its press went to.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
  }
  shm::TOrvoMonitData& Monitor() { return graph_->Records().Monitor; }

  // Keywords in the order sent. A test that expects silence checks that it stays empty.
  std::vector<std::string> sent_;
};

TEST_F(VacuumPagesTest, GridsCarryTheirCaptionsAndRows) {
  struct TCase {
    const char* grid;
    int rows;
    std::vector<std::pair<int, QString>> captions;
  };
  // Row 0 of each grid is a title row, so the number of entries is rows - 1: 72 parts, 115
  // statuses, 102 sensors, 137 commands. The refresh test reads these same counts back in row 0's
  // value cell.
  const TCase cases[] = {
      {"GridVacParts",
       73,
       {{0, "Parts"}, {1, "MP_MC"}, {32, "MV_GAS"}, {45, "BV_MV_FE"}, {72, "PR_RP_SUB"}}},
      {"GridVacSts",
       116,
       {{0, "Status"}, {10, "HV_MC"}, {72, "Mask  Lock"}, {115, "Mask Sens. Shutter"}}},
      {"GridVacSensor",
       103,
       {{0, "Sensor"}, {1, "MV_IG"}, {5, ""}, {90, "Shutter Open"}, {102, "Mask Sens. Shutter"}}},
      {"GridCommand", 138, {{0, "Command List"}, {1, "VAC_START"}, {137, "MGS_GUN_CLOSE_VEVAC2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.grid);
    EXPECT_EQ(Find<QTableView>(c.grid)->model()->rowCount(), c.rows);
    for (const auto& [row, caption] : c.captions) EXPECT_EQ(Cell(c.grid, row, 0), caption) << row;
  }
  // The command grid starts disabled and only BtnEnableGrid makes it accept double-clicks.
  EXPECT_FALSE(Find<QTableView>("GridCommand")->isEnabled());
}

TEST_F(VacuumPagesTest, ValueTextsByListAndIndex) {
  struct TCase {
    TVacList list;
    int index;
    std::int16_t value;
    const char* text;
  };
  // The text depends on both list and index. Value 3 reads "ALARM" at part 0 but "NONE" at part
  // 31, and value 1 reads "OFF" versus "OPEN". Values with no text (7, 0x7FFF) give "", while
  // statuses show the raw number, such as "-2".
  const TCase cases[] = {
      {TVacList::kParts, 0, 3, "ALARM"},   {TVacList::kParts, 31, 3, "NONE"},
      {TVacList::kParts, 0, 1, "OFF"},     {TVacList::kParts, 31, 1, "OPEN"},
      {TVacList::kParts, 40, 0, "CLOSE"},  {TVacList::kParts, 0, 0, "NONE"},
      {TVacList::kParts, 0, 2, "ON"},      {TVacList::kParts, 5, 7, ""},
      {TVacList::kParts, 5, 0x7FFF, ""},   {TVacList::kStatuses, 3, -2, "-2"},
      {TVacList::kSensors, 89, 1, "OPEN"}, {TVacList::kSensors, 89, 0, "CLOSE"},
      {TVacList::kSensors, 88, 1, "ON"},   {TVacList::kSensors, 90, 0, "OFF"},
      {TVacList::kSensors, 61, 1, ""},     {TVacList::kSensors, 101, 4, "ON"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.list)) + ":" + std::to_string(c.index));
    EXPECT_EQ(pages::TVacuumListModel::ValueText(c.list, c.index, c.value), c.text);
  }
}

TEST_F(VacuumPagesTest, RefreshShowsTheRecordAndOnlyRowZeroForEmptyLists) {
  // Record index i shows in grid row i + 1: valve 0 in row 1, valve 31 in row 32, device 9 in
  // GridVacSts row 10.
  ASSERT_TRUE(Monitor().SetValveState(0, 3).ok());
  ASSERT_TRUE(Monitor().SetValveState(31, 1).ok());
  ASSERT_TRUE(Monitor().SetDeviceState(9, 1).ok());
  ASSERT_TRUE(Monitor().SetVacuumValue1(12).ok());
  // Value 2 is shown in hex, right-aligned to eight characters: six spaces and then "1f".
  ASSERT_TRUE(Monitor().SetVacuumValue2(0x1f).ok());
  ASSERT_TRUE(form_->SelectPage("vacuum-status"));
  Refresh("vacuum-status");
  EXPECT_EQ(Cell("GridVacParts", 0), "72");
  EXPECT_EQ(Cell("GridVacParts", 1), "ALARM");
  EXPECT_EQ(Cell("GridVacParts", 32), "OPEN");
  EXPECT_EQ(Cell("GridVacSts", 0), "115");
  EXPECT_EQ(Cell("GridVacSts", 10), "1");
  EXPECT_EQ(Cell("GridVacSensor", 0), "102");
  EXPECT_EQ(Find<QLabel>("LblVacErr1")->text(), "12");
  EXPECT_EQ(Find<QLabel>("LblVacSysErr1")->text(), "      1f");
  EXPECT_TRUE(Find<QLabel>("LblVacTimeup")->text().startsWith("TimeUp: "));

  // Empty lists: row 0 says so, the rows keep what they showed.
  ReportStatuses({}, 0, 0);
  // Valve 0 is changed to 1 after an empty report, yet row 1 must still read "ALARM": with empty
  // lists only row 0 is rewritten.
  ASSERT_TRUE(Monitor().SetValveState(0, 1).ok());
  Refresh("vacuum-status");
  EXPECT_EQ(Cell("GridVacParts", 0), "0");
  EXPECT_EQ(Cell("GridVacSts", 0), "0");
  EXPECT_EQ(Cell("GridVacParts", 1), "ALARM");
  // A refresh only reads; no keyword goes out.
  EXPECT_TRUE(sent_.empty());
}

TEST_F(VacuumPagesTest, SemValveButtonFollowsTheValveOnRefreshAndSendsOnlyWhenPressed) {
  auto* button = Find<controls::TOrvoBtn>("BtnVacSemBaking");
  ASSERT_TRUE(form_->SelectPage("vacuum-command"));
  Refresh("vacuum-command");
  // The button stays disabled until the HV_MC status reports 1.
  EXPECT_FALSE(button->isEnabled());  // no high vacuum yet
  ReportStatuses({{TVacuumServices::kStatusHvMc, 1}});
  ASSERT_TRUE(Monitor().SetValveState(TVacuumServices::kPartFeValve, 2).ok());
  Refresh("vacuum-command");
  EXPECT_TRUE(button->isEnabled());
  // A front-end valve state of 2 puts the button down purely from the record.
  EXPECT_TRUE(button->Down());  // the valve is open: down, nothing sent
  ASSERT_TRUE(Monitor().SetValveState(TVacuumServices::kPartFeValve, 1).ok());
  Refresh("vacuum-command");
  EXPECT_FALSE(button->Down());
  EXPECT_TRUE(sent_.empty());

  // Pressed: sent once, and held down for 50 refreshes though the valve still reads closed.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(sent_, std::vector<std::string>{"SE_VOPEN_FE_BAKING"});
  // After the press the button stays down for exactly 50 refreshes despite the valve reading 1.
  // The 51st refresh releases it.
  for (int i = 0; i < 50; ++i) {
    Refresh("vacuum-command");
    ASSERT_TRUE(button->Down()) << i;
  }
  Refresh("vacuum-command");
  EXPECT_FALSE(button->Down());
  // The valve opened: the button follows, and a press up closes it.
  ASSERT_TRUE(Monitor().SetValveState(TVacuumServices::kPartFeValve, 2).ok());
  Refresh("vacuum-command");
  EXPECT_TRUE(button->Down());
  EXPECT_EQ(sent_.size(), 1u);
  // Pressing while the button is down sends the close keyword, and LblVacCmd shows the last
  // keyword sent.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->Down());
  EXPECT_EQ(sent_, (std::vector<std::string>{"SE_VOPEN_FE_BAKING", "SE_VCLOSE_FE_BAKING"}));
  EXPECT_EQ(Find<QLabel>("LblVacCmd")->text(), "SE_VCLOSE_FE_BAKING");
}

TEST_F(VacuumPagesTest, KeywordListSendsExactlyTheChosenKeyword) {
  ASSERT_TRUE(form_->SelectPage("vacuum-command"));
  // OrvoDataPath directs the operation log into dir_, where it is read back below. The variable is
  // unset at the end of the test.
  ASSERT_EQ(setenv("OrvoDataPath", dir_.c_str(), 1), 0);
  DoubleClickRow("GridCommand", 16);  // disabled: nothing
  EXPECT_TRUE(sent_.empty());
  QTest::mouseClick(Find<controls::TOrvoBtn>("BtnEnableGrid"), Qt::LeftButton);
  ASSERT_TRUE(Find<QTableView>("GridCommand")->isEnabled());
  // Row 0 is the title row and sends nothing even with the grid enabled.
  DoubleClickRow("GridCommand", 0);  // the title row
  EXPECT_TRUE(sent_.empty());
  DoubleClickRow("GridCommand", 16);
  EXPECT_EQ(sent_, std::vector<std::string>{"VOPEN_SUB"});
  EXPECT_EQ(Find<QLabel>("LblVacCmd")->text(), "VOPEN_SUB");
  // Row 137, the last row, sends its own caption as the keyword, which is also recorded as the
  // last vacuum keyword.
  DoubleClickRow("GridCommand", 137);
  EXPECT_EQ(sent_, (std::vector<std::string>{"VOPEN_SUB", "MGS_GUN_CLOSE_VEVAC2"}));
  EXPECT_EQ(graph_->VacuumKeywords().LastVacuumKeyword(), "MGS_GUN_CLOSE_VEVAC2");
  // The press on "Enable Grid" is in the operation log, named by its button and form.
  std::ifstream log(dir_ / "OperationLog.txt");
  std::string line;
  // Only the first line of the log is read; it must name the Enable Grid press.
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find(" Enable Grid is Clicked. --- BtnEnableGrid button in FormSocket form"),
            std::string::npos)
      << line;
  unsetenv("OrvoDataPath");
}

TEST_F(VacuumPagesTest, DebugDoubleClicksEditTheRecordAndTheSystemErrorEditIsChecked) {
  ASSERT_TRUE(form_->SelectPage("vacuum-status"));
  ASSERT_TRUE(Monitor().SetValveState(0, 0).ok());
  // Outside debug mode a double-click leaves the record untouched.
  DoubleClickRow("GridVacParts", 1);  // not in debug mode
  EXPECT_EQ(*Monitor().GetValveState(0), 0);
  hub_->SetDebugMode(true);
  // In debug mode the same double-click changes valve 0 from 0 to 1.
  DoubleClickRow("GridVacParts", 1);
  EXPECT_EQ(*Monitor().GetValveState(0), 1);
  DoubleClickRow("GridVacParts", 0);  // the title row
  EXPECT_EQ(*Monitor().GetValveState(0), 1);

  auto* edit = Find<QLineEdit>("EditSysError");
  auto* label = Find<QLabel>("LblVacSysErr1");
  // The edit stays hidden until the system-error label is double-clicked.
  EXPECT_FALSE(edit->isVisible());
  ASSERT_TRUE(Monitor().SetVacuumValue2(0).ok());
  QTest::mouseDClick(label, Qt::LeftButton);
  ASSERT_TRUE(edit->isVisible());
  // "12zz" is not hex, so it is rejected: the value stays 0 and the note label gets a message. The
  // following "1f" is stored as 0x1f, which updates the label, hides the edit and clears the note.
  QTest::keyClicks(edit, "12zz");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(*Monitor().GetVacuumValue2(), 0);
  EXPECT_FALSE(Find<QLabel>("LblSysErrorNote")->text().isEmpty());
  edit->clear();
  QTest::keyClicks(edit, "1f");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(*Monitor().GetVacuumValue2(), 0x1f);
  EXPECT_EQ(label->text(), "      1f");
  EXPECT_FALSE(edit->isVisible());
  EXPECT_TRUE(Find<QLabel>("LblSysErrorNote")->text().isEmpty());
}

TEST_F(VacuumPagesTest, SequencePanelShowsWhileARequestIsPending) {
  ASSERT_TRUE(form_->SelectPage("vacuum-command"));
  auto* panel = Find<QFrame>("PblBaseDegas");
  // With no request pending a tick hides the panel and shows evacuation as "False".
  form_->Page("vacuum-command")->Tick();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Find<QLabel>("LblStsEvac")->text(), "False");
  ReportStatuses({{TVacuumServices::kStatusHvMc, 1}});
  graph_->Link().SetEvacuationFlag(true);
  // With HV_MC reported and the evacuation flag set, one Step makes the request pending, so the
  // next tick shows the panel and its readiness labels.
  graph_->VacuumServices().Step();
  form_->Page("vacuum-command")->Tick();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(Find<QLabel>("LblStsEvac")->text(), "True");
  EXPECT_EQ(Find<QLabel>("LblStsVent")->text(), "False");
  EXPECT_EQ(Find<QLabel>("LblDegasVac")->text(), "Ready");
  EXPECT_EQ(Find<QLabel>("LblDegasIOSReady")->text(), "N.G.");
  EXPECT_EQ(Find<QLabel>("LblDegasIOSInt")->text(), "N.G.");
  // The interlock input is clear, so the follow-up ends the request at once.
  graph_->VacuumServices().Step();
  form_->Page("vacuum-command")->Tick();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(Find<QLabel>("LblStsEvac")->text(), "False");
}

}  // namespace
}  // namespace tarvel::ui
