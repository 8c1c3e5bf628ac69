// The panel's dials following the Hard3 model, through the stand-in CAN library: a reading goes
// out only when it differs from the dial record; the knob's field value goes out on a change.
#include "hub/hard3_panel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "loopback_peer.h"

namespace tarvel::hub {
namespace {

using tarvel::testing::WaitUntil;

std::vector<std::string> Journal(const std::string& library) {
  std::vector<std::string> out;
  void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return out;
  auto count = reinterpret_cast<int (*)()>(dlsym(h, "can32_stub_count"));
  auto line = reinterpret_cast<const char* (*)(int)>(dlsym(h, "can32_stub_line"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(h, "can32_stub_reset"));
  if (count && line && reset) {
    for (int i = 0; i < count(); ++i) out.emplace_back(line(i));
    reset();
  }
  dlclose(h);
  return out;
}

// A report of board 10 whose second array holds `dac` (36 channels), then the tail with the
// knob code and scan size Y.
std::vector<std::uint8_t> Eoc(const std::array<std::uint16_t, 36>& dac, std::int32_t knob,
                              std::int32_t sizeY) {
  base::ByteWriter w;
  w.i32be(1).i32be(10).i32be(-1);
  for (int i = 0; i < 4; ++i) w.i32be(0);
  w.i32be(0).i32be(36).i32be(0).i32be(0);
  for (std::uint16_t v : dac) w.u16be(v);
  w.i32be(knob);
  for (int i = 0; i < 30; ++i) w.f64be(0.0);
  for (int i = 0; i < 30; ++i) w.i32be(i == 10 ? sizeY : 0);
  return w.take();
}

TEST(Hard3Panel, ChangedReadingsAndKnobCodesReachThePanel) {
  std::map<int, std::int32_t> words;
  dial::TOrvoCanDial::DialRecord record;
  record.get = [&](int i) -> base::Result<std::int32_t> { return words[i]; };
  record.set = [&](int i, std::int32_t v) {
    words[i] = v;
    return base::Status::Ok();
  };
  dial::TOrvoCanDial dial(record);
  dial.Open({TARVEL_CAN32_FULL}, 5);
  ASSERT_TRUE(WaitUntil([&] { return dial.Ready(); }));
  (void)Journal(dial.LibraryPath());

  model::TOrvoHard3Info hard3;
  hard3.SetUseASEM(true);
  std::array<std::uint16_t, 36> dac{};
  dac[35] = 2048;  // dial 5 reads 0, as the record holds
  dac[19] = 0x0012;
  hard3.Receive(base::FrameIds{23, 2, 2}, Eoc(dac, 0x8004, 1000));
  ForwardHard3Panel(hard3, dial, record);
  // Only dial 2 differs from the record; the first knob code is only remembered.
  EXPECT_EQ(Journal(dial.LibraryPath()),
            std::vector<std::string>{"SendCanObj 0502 6 12 00 00 00 00 00"});
  EXPECT_EQ(words[2], 0x12);

  hard3.Receive(base::FrameIds{23, 2, 2}, Eoc(dac, 0x8005, 1000));
  ForwardHard3Panel(hard3, dial, record);
  // 500 x scale 1 = 0x1F4.
  EXPECT_EQ(Journal(dial.LibraryPath()), std::vector<std::string>{"SendCanObj 0509 4 F4 01 00 00"});
  hard3.Receive(base::FrameIds{23, 2, 2}, Eoc(dac, 0x8005, 1000));
  ForwardHard3Panel(hard3, dial, record);
  EXPECT_TRUE(Journal(dial.LibraryPath()).empty());
}

}  // namespace
}  // namespace tarvel::hub
