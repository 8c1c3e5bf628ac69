// The Hard3 services over the production graph: the constant-data steps of the link phases
// against the controller simulator with the constant files in the test's data folder, the DAC
// loop check, and the bipolar output's clamping.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "loopback_peer.h"
#include "model/hard3_data_info.h"
#include "services/hard3_services.h"
#include "support/controller_sim.h"
#include "support/graph_test.h"
#include "support/headless_graph.h"

namespace tarvel::app {
namespace {

using services::THard3Services;
using tarvel::testing::WaitUntil;
namespace fs = std::filesystem;

constexpr int kMachineType = 2;  // a Hard3 machine: the constant-data steps run

class Hard3ServicesTest : public tarvel::testing::GraphTest {
 protected:
  // A graph of a Hard3 machine connected to the simulator through phase 4.
  std::unique_ptr<TProductionGraph> Connected(tarvel::testing::ControllerSim& sim) {
    auto graph = Build(tarvel::testing::FastHubOptions(), kMachineType);
    tarvel::testing::PressConnectTo(*graph, sim.port());
    EXPECT_TRUE(WaitUntil([&] { return graph->Hub().LinkPhase() == 4; }, 10000));
    return graph;
  }
  // Hard3Const.Txt with the given constants, or only its first `lines` lines.
  void WriteConstFile(const model::THard3DataInfo& from, int lines = 16 * 65) {
    std::ostringstream text;
    int n = 0;
    for (int u = 0; u < 16; ++u) {
      if (n++ < lines) text << "[UNIT" << u << "]\r\n";
      for (int i = 0; i < 64; ++i) {
        if (n++ < lines) {
          text << "Const" << i << '='
               << model::THard3DataInfo::EncodeConstant(from.GetConstant(u, i)) << "\r\n";
        }
      }
    }
    std::ofstream(DataDir() / "Hard3Const.Txt", std::ios::binary) << text.str();
  }
  // The frames of `unit`/`item` the simulator received from index `from` on, as payload hex.
  // Phases 1 and 2 write constant 63 of every section; those may be logged late and are left out.
  static std::vector<std::string> Received(tarvel::testing::ControllerSim& sim, int from, int unit,
                                           int item) {
    std::vector<std::string> out;
    for (const auto& f : sim.receivedFrames().mid(from)) {
      if (f["unit"].toInt() == unit && f["item"].toInt() == item) {
        std::string p = f["payload"].toString().toStdString();
        if (unit == 23 && item == 18 && p.size() > 16 && p.substr(8, 8) == Hex(63)) continue;
        out.push_back(std::move(p));
      }
    }
    return out;
  }
  static std::string Hex(std::int32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
    return b;
  }
};

// Without constant files, phase 3 downloads nothing (no constant goes out after the start-up
// requests) and writes no file from constants that may not have arrived yet; the optics unit's
// constants still reach the monitor record, and the files follow once the controller's machine
// data has settled.
TEST_F(Hard3ServicesTest, AFirstStartWithoutFilesSendsNoConstant) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  auto graph = Connected(sim);
  THard3Services& h = graph->Hard3Services();
  EXPECT_FALSE(h.LoadDown());
  EXPECT_TRUE(h.FilesPending());
  EXPECT_FALSE(fs::exists(DataDir() / "Hard3Const.Txt"));
  // A later phase-4 tick keeps it so: run several and look at what the controller got.
  const int before = static_cast<int>(sim.receivedFrames().size());
  int ticks = 0;
  QObject::connect(&graph->Hub(), &hub::TSocketHub::Phase4Step, [&] { ++ticks; });
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 10; }));
  for (const std::string& p : Received(sim, before, 23, 18)) {
    EXPECT_EQ(p.size(), 16u) << "a constant was set: " << p;  // requests only (two integers)
  }
  EXPECT_TRUE(Received(sim, before, 23, 3).empty());
  // The IOS board's constants 0..3 as the controller reported them (board * 100 + index).
  ASSERT_TRUE(WaitUntil([&] { return graph->Models().Hard3.DataInfo().GetConstant(3, 2) == 302; }));
  emit graph->Hub().Phase3Step();
  const base::Result<double> kx = graph->Records().Monitor.GetMagKX();
  const base::Result<double> sy = graph->Records().Monitor.GetShiftKY();
  ASSERT_TRUE(kx.ok() && sy.ok());
  EXPECT_EQ(*kx, 300.0);
  EXPECT_EQ(*sy, 303.0);
  // Once the controller's machine data has settled (its hold is ten seconds), the files are
  // written from its constants, not from a table that had not heard from it yet.
  ASSERT_TRUE(WaitUntil([&] { return !h.FilesPending(); }, 30000));
  model::THard3DataInfo written;
  ASSERT_TRUE(written.LoadConstants(DataDir()).ok());
  EXPECT_EQ(written.GetFileConstant(3, 2), 302.0);
  EXPECT_EQ(written.GetFileConstant(7, 10), 710.0);
  EXPECT_TRUE(fs::exists(DataDir() / "Hard3Const2.Txt"));
}

// " Load " with a whole file downloads exactly the constants that differ, in order, then the
// IOS DACs from the constants, and releases itself; the controller holds the new values.
TEST_F(Hard3ServicesTest, LoadSendsTheDifferingConstantsThenTheIosDacs) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  auto graph = Connected(sim);
  model::THard3DataInfo& data = graph->Models().Hard3.DataInfo();
  ASSERT_TRUE(WaitUntil([&] { return data.GetConstant(7, 10) == 710; }));
  ASSERT_TRUE(graph->Commands().CmdHard3Request().ok());  // the boards' presence
  ASSERT_TRUE(WaitUntil([&] { return graph->Models().Hard3.IsBoardPresent(3); }));
  model::THard3DataInfo file = data;
  file.SetConstant(3, 5, 7.5);
  file.SetConstant(7, 10, 2.0);
  WriteConstFile(file);
  const int before = static_cast<int>(sim.receivedFrames().size());
  THard3Services& h = graph->Hard3Services();
  ASSERT_TRUE(h.PressLoad(true).ok()) << h.ConstStatus();
  ASSERT_TRUE(WaitUntil([&] { return !h.LoadDown(); }));
  EXPECT_TRUE(h.ConstStatus().empty()) << h.ConstStatus();
  std::vector<std::string> sets;
  for (const std::string& p : Received(sim, before, 23, 18)) {
    if (p.size() > 16) sets.push_back(p);
  }
  EXPECT_EQ(sets, (std::vector<std::string>{Hex(3) + Hex(5) + "401e000000000000",
                                            Hex(7) + Hex(10) + "4000000000000000"}));
  // IOS constants 4..9 (304, 7.5 rounded to 8, 306..309) to DACs 781..784, 789, 790.
  ASSERT_TRUE(WaitUntil([&] { return Received(sim, before, 23, 3).size() >= 6; }));
  EXPECT_EQ(
      Received(sim, before, 23, 3),
      (std::vector<std::string>{Hex(781) + Hex(304), Hex(782) + Hex(8), Hex(783) + Hex(306),
                                Hex(784) + Hex(307), Hex(789) + Hex(308), Hex(790) + Hex(309)}));
  // The controller took the value: a fresh report of it reads 7.5.
  data.SetConstant(3, 5, -1.0);
  ASSERT_TRUE(graph->Commands().CmdHard3MachineDataRequest(3, 5).ok());
  EXPECT_TRUE(WaitUntil([&] { return data.GetConstant(3, 5) == 7.5; }));
}

// A file cut short (a crash while writing by another program, a full disk) and a file with a
// bad line start no download: the constants it lacks would go out as whatever the table held.
TEST_F(Hard3ServicesTest, AShortOrBadFileStartsNoDownload) {
  tarvel::testing::ControllerSim sim({"--hard-type", "HARD3"});
  ASSERT_TRUE(sim.start());
  auto graph = Connected(sim);
  model::THard3DataInfo& data = graph->Models().Hard3.DataInfo();
  ASSERT_TRUE(WaitUntil([&] { return data.GetConstant(7, 10) == 710; }));
  THard3Services& h = graph->Hard3Services();
  struct Case {
    const char* what;
    int lines;
    bool badLine;
  };
  for (const Case& c : {Case{"cut in unit 1", 100, false}, Case{"only a header", 1, false},
                        Case{"empty", 0, false}, Case{"bad line", 16 * 65, true}}) {
    SCOPED_TRACE(c.what);
    model::THard3DataInfo file = data;
    file.SetConstant(0, 1, 99.0);  // one difference the download would send
    WriteConstFile(file, c.lines);
    if (c.badLine) {
      std::fstream f(DataDir() / "Hard3Const.Txt", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(16);  // the first digits of unit 0's Const0 value: the value no longer reads
      f << "zz";
    }
    const int before = static_cast<int>(sim.receivedFrames().size());
    EXPECT_FALSE(h.PressLoad(true).ok());
    EXPECT_FALSE(h.LoadDown());
    EXPECT_FALSE(h.ConstStatus().empty());
    int ticks = 0;
    auto conn = QObject::connect(&graph->Hub(), &hub::TSocketHub::Phase4Step, [&] { ++ticks; });
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
    QObject::disconnect(conn);
    for (const std::string& p : Received(sim, before, 23, 18)) EXPECT_EQ(p.size(), 16u) << p;
    EXPECT_TRUE(Received(sim, before, 23, 3).empty());
  }
}

// The DAC loop writes to the address bound at Start, steps once per passed deadline and wraps
// at the chosen width; bad starts run nothing, and a unit or kind change stops it.
TEST_F(Hard3ServicesTest, TheDacLoopWrapsAndKeepsItsAddress) {
  auto graph = Build(tarvel::testing::FastHubOptions(), kMachineType);
  graph->Hub().SetDebugMode(true);  // the writes land in the model's DAC images
  THard3Services& h = graph->Hard3Services();
  const auto later = [](int s) { return THard3Services::Clock::now() + std::chrono::seconds(s); };
  model::TOrvoHard3Info& hard3 = graph->Models().Hard3;

  struct Bad {
    const char* what;
    int unit, kind, channel;
    double interval;
    int bits;
  };
  for (const Bad& b : {Bad{"interval 0", 3, THard3Services::kDac, 2, 0.0, 12},
                       Bad{"negative interval", 3, THard3Services::kDac, 2, -1.0, 12},
                       Bad{"NaN interval", 3, THard3Services::kDac, 2,
                           std::numeric_limits<double>::quiet_NaN(), 12},
                       Bad{"kind DO", 3, THard3Services::kDo, 2, 1.0, 12},
                       Bad{"width 10", 3, THard3Services::kDac, 2, 1.0, 10},
                       Bad{"unit 16", 16, THard3Services::kDac, 2, 1.0, 12}}) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(h.StartDacCheck(b.unit, b.kind, b.channel, 0, b.interval, b.bits).ok());
    EXPECT_FALSE(h.DacCheckRunning());
  }

  struct Wrap {
    int bits;
    int from, to;
  };
  for (const Wrap& w : {Wrap{8, 0xFF, 0}, Wrap{12, 0xFFE, 0xFFF}, Wrap{12, 0xFFF, 0},
                        Wrap{14, 0x3FFF, 0}, Wrap{12, 0x2000, 0}}) {
    SCOPED_TRACE(w.bits);
    ASSERT_TRUE(h.StartDacCheck(3, THard3Services::kDac, 2, w.from, 1.0, w.bits).ok());
    h.DacCheckTick(THard3Services::Clock::now());  // before the deadline: nothing
    EXPECT_EQ(h.DacCheckValue(), w.from);
    h.DacCheckTick(later(2));
    EXPECT_EQ(h.DacCheckValue(), w.to);
    EXPECT_EQ(hard3.GetDac(3 * 256 + 2), w.to);
  }
  // The page's channel and unit selection moving on: the loop keeps its address while the unit
  // and kind stay, and stops at a unit or kind change instead of writing elsewhere.
  ASSERT_TRUE(h.StartDacCheck(3, THard3Services::kDac, 2, 5, 1.0, 12).ok());
  h.SelectionChanged(3, THard3Services::kDac);
  h.DacCheckTick(later(2));
  EXPECT_EQ(h.DacCheckAddress(), 3 * 256 + 2);
  EXPECT_EQ(hard3.GetDac(3 * 256 + 2), 6);
  h.SelectionChanged(3, THard3Services::kDo);
  EXPECT_FALSE(h.DacCheckRunning());
  ASSERT_TRUE(h.StartDacCheck(3, THard3Services::kDac, 2, 5, 1.0, 12).ok());
  h.SelectionChanged(4, THard3Services::kDac);
  EXPECT_FALSE(h.DacCheckRunning());
  const std::uint16_t other = hard3.GetDac(4 * 256 + 2);
  h.DacCheckTick(later(10));
  EXPECT_EQ(hard3.GetDac(4 * 256 + 2), other);
  EXPECT_EQ(hard3.GetDac(3 * 256 + 2), 6);
}

// "Data Set" takes a whole 16-bit word for a DAC or DO channel of a real unit, or nothing: an
// over-wide value is refused, not cut to its low bits. In debug mode it lands in the images.
TEST_F(Hard3ServicesTest, DataSetRefusesWhatItCannotWriteWhole) {
  auto graph = Build(tarvel::testing::FastHubOptions(), kMachineType);
  graph->Hub().SetDebugMode(true);
  THard3Services& h = graph->Hard3Services();
  model::TOrvoHard3Info& hard3 = graph->Models().Hard3;
  ASSERT_TRUE(h.DataSet(3, THard3Services::kDo, 1, 0xA5A5).ok());
  EXPECT_EQ(hard3.GetDO(3 * 256 + 1), 0xA5A5);
  ASSERT_TRUE(h.DataSet(10, THard3Services::kDac, 4, 0x0FFF).ok());
  EXPECT_EQ(hard3.GetDac(10 * 256 + 4), 0x0FFF);
  const std::uint16_t dacBefore = hard3.GetDac(3 * 256 + 1);
  struct Bad {
    const char* what;
    int unit, kind, channel;
    std::int64_t value;
  };
  for (const Bad& b : {Bad{"17 bits", 3, THard3Services::kDo, 1, 0x1A5A5},
                       Bad{"negative", 3, THard3Services::kDac, 1, -1},
                       Bad{"kind ADC", 3, THard3Services::kAdc, 1, 1},
                       Bad{"unit -1", -1, THard3Services::kDac, 1, 1},
                       Bad{"channel 256", 3, THard3Services::kDac, 256, 1}}) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(h.DataSet(b.unit, b.kind, b.channel, b.value).ok());
  }
  EXPECT_EQ(hard3.GetDO(3 * 256 + 1), 0xA5A5);
  EXPECT_EQ(hard3.GetDac(3 * 256 + 1), dacBefore);
  EXPECT_FALSE(h.StartWobbler(3, 1, 10, 1, -1, 0x100).ok());
  EXPECT_FALSE(h.StartWobbler(3, 1, 10, 1, 0, 0x10000).ok());
}

// The bipolar output's counts: each polarity clamps to its own range, others write 0; a NaN
// sends nothing.
TEST_F(Hard3ServicesTest, BipolarOutputClamps) {
  struct Case {
    int polarity;
    double volts;
    int count;
  };
  for (const Case& c :
       {Case{0, 2.5, 2048}, Case{0, 5.0, 4095}, Case{0, 7.0, 4095}, Case{0, -1.0, 0},
        Case{1, -5.0, 2048}, Case{1, -20.0, 4095}, Case{1, 3.0, 0}, Case{2, 3.0, 0},
        Case{0, std::numeric_limits<double>::infinity(), 4095}}) {
    SCOPED_TRACE(std::to_string(c.polarity) + " " + std::to_string(c.volts));
    EXPECT_EQ(THard3Services::BipolarCount(c.polarity, c.volts), c.count);
  }
  auto graph = Build(tarvel::testing::FastHubOptions(), kMachineType);
  int sent = 0;
  QObject::connect(&graph->Link(), &link::TOrvoComAna::OnSendData,
                   [&](const link::TOrvoComAna::SentFrame&) { ++sent; });
  EXPECT_FALSE(
      graph->Hard3Services().SetBipolarOutput(0, std::numeric_limits<double>::quiet_NaN()).ok());
  EXPECT_EQ(sent, 0);
}

}  // namespace
}  // namespace tarvel::app
