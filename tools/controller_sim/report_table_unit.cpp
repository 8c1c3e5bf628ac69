/*
 * ReportTableUnit answers from a map of item to payload bytes: a request copies the stored payload
 * into a reply, and a setting of the right size replaces it. Items missing from the map are
 * ignored in every mode. The factory functions fill one table per reading unit, and
 * MakeReadingUnits collects the eight units in a fixed order.
 */
#include "controller_sim/report_table_unit.h"

#include "base/byte_writer.h"

namespace tarvel::controller_sim {

using base::ByteWriter;

void ReportTableUnit::receive(link::FrameIds ids, std::span<const std::uint8_t> payload,
                              std::vector<OutFrame>& replies) {
  // Looked up first, so a setting can never add a new item.
  const auto it = reports_.find(ids.item);
  if (it == reports_.end()) return;
  if (ids.mode == link::kModeRequest) {
    report(ids.item, replies);
  } else if (ids.mode == link::kModeSet && payload.size() == it->second.size()) {
    it->second.assign(payload.begin(), payload.end());
    if (reportsSets_) report(ids.item, replies);
  } else if (ids.mode == link::kModeSet && payload.size() == 1 && it->second.size() == 2) {
    // One byte becomes the low byte and the high byte is zero: payload 05 stores 00 05.
    it->second = {0, payload[0]};
    if (reportsSets_) report(ids.item, replies);
  }
}

bool ReportTableUnit::report(std::int32_t item, std::vector<OutFrame>& out) {
  const auto it = reports_.find(item);
  if (it == reports_.end()) return false;
  // The stored bytes are copied into the frame; the table is left unchanged.
  out.push_back({{unit_, item, link::kModeRequest}, it->second});
  return true;
}

namespace {

// Each word takes two big-endian bytes; Int takes four and Real takes eight.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  ByteWriter w;
  for (std::uint16_t v : words) w.u16be(v);
  return w.take();
}
std::vector<std::uint8_t> Int(std::int32_t v) {
  return ByteWriter().i32be(v).take();
}
std::vector<std::uint8_t> Real(double v) {
  return ByteWriter().f64be(v).take();
}

std::unique_ptr<SimUnit> Optics() {
  // Lens and deflector counts around mid-scale, magnification word 3, no switch flag.
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  // Item 1 holds 14 words (28 bytes); its eleventh word is 3, the same value item 12 is set to
  // below.
  r[1] = Words({2048, 1800, 2300, 1024, 2048, 2100, 1990, 2050, 2000, 2010, 3, 512, 600, 0});
  for (std::int32_t item = 2; item <= 14; ++item) r[item] = Words({2048});
  // Must come after the loop, which had set item 12 to 2048.
  r[12] = Words({3});
  r[19] = Int(0);
  r[20] = Int(0);
  r[26] = Real(1.0);
  return std::make_unique<ReportTableUnit>(link::kUnitOptics, std::move(r), true);
}

std::unique_ptr<SimUnit> ColumnGauges() {
  // g0..g3 of about 2.2 V, 2.5 V, 0.5 V and 0.3 V (bipolar counts), then the gauge reading.
  ByteWriter w;
  // 4 words plus one double: 16 bytes.
  w.u16be(2499).u16be(2560).u16be(2150).u16be(2110).f64be(12.0);
  return std::make_unique<ReportTableUnit>(
      link::kUnitOpticsMonitor, std::map<std::int32_t, std::vector<std::uint8_t>>{{1, w.take()}});
}

std::unique_ptr<SimUnit> Adc64() {
  ByteWriter w;
  // 64 words from 100 to 3250 in steps of 50.
  for (int i = 0; i < 64; ++i) w.u16be(static_cast<std::uint16_t>(100 + 50 * i));
  return std::make_unique<ReportTableUnit>(
      link::kUnitAdc64, std::map<std::int32_t, std::vector<std::uint8_t>>{{1, w.take()}});
}

std::unique_ptr<SimUnit> Power() {
  // Eight power units, the first four on; item k reports unit k - 2.
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  ByteWriter all;
  for (int i = 0; i < 8; ++i) all.i32be(i < 4 ? 1 : 0);
  r[1] = all.take();
  // Item k mirrors unit k−2: items 2..5 report 1 and items 6..9 report 0. Each item is a separate
  // copy, so setting one does not change item 1.
  for (std::int32_t item = 2; item <= 9; ++item) r[item] = Int(item - 2 < 4 ? 1 : 0);
  return std::make_unique<ReportTableUnit>(link::kUnitPower, std::move(r), true);
}

std::unique_ptr<SimUnit> Scan3() {
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  ByteWriter image;
  // The ints 16 and 8 match the 16 bytes per row and 8 rows written. Bytes run from 0 up to 15·8 +
  // 7·4 = 148, so the report is 136 bytes.
  image.i32be(16).i32be(8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) image.u8(static_cast<std::uint8_t>(x * 8 + y * 4));
  }
  r[3] = image.take();
  ByteWriter p;
  // The parameter report adds up to 12 + 16 + 10 + 60 + 8 + 8 + 16 = 130 bytes.
  p.i32be(1).i32be(512).i32be(512);
  for (int i = 0; i < 16; ++i) p.u8(0);
  for (int i = 0; i < 5; ++i) p.u16be(static_cast<std::uint16_t>(i));
  for (int i = 0; i < 15; ++i) p.i32be(i * 10);
  p.u16be(1).u16be(2).i32be(3);
  for (int i = 0; i < 4; ++i) p.u16be(static_cast<std::uint16_t>(10 + i));
  p.f64be(0.5).f64be(2.0);
  r[4] = p.take();
  // Without the flag, settings replace the payloads silently.
  return std::make_unique<ReportTableUnit>(link::kUnitScan3, std::move(r));
}

std::unique_ptr<SimUnit> EShower() {
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  ByteWriter all;
  // Item 1 holds 0.5, 1.0 … 3.0 and then the int 1 (52 bytes). Items 2..7 each hold one of the
  // doubles, (k−1)·0.5.
  for (int i = 1; i <= 6; ++i) all.f64be(i * 0.5);
  all.i32be(1);
  r[1] = all.take();
  for (std::int32_t item = 2; item <= 7; ++item) r[item] = Real((item - 1) * 0.5);
  r[8] = Int(1);
  return std::make_unique<ReportTableUnit>(link::kUnitEShower, std::move(r), true);
}

std::unique_ptr<SimUnit> Cpd() {
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  // Item 1 combines the values of items 2..5 (8 + 8 + 4 + 4 = 24 bytes).
  r[1] = ByteWriter().f64be(1.2).f64be(0.8).i32be(2).i32be(1).take();
  r[2] = Real(1.2);
  r[3] = Real(0.8);
  r[4] = Int(2);
  r[5] = Int(1);
  return std::make_unique<ReportTableUnit>(link::kUnitCpd, std::move(r), true);
}

std::unique_ptr<SimUnit> Gis() {
  std::map<std::int32_t, std::vector<std::uint8_t>> r;
  ByteWriter all;
  // The values cycle 0, 1, 2; items 2..33 repeat that pattern one int each, and items 34..40 hold
  // 20.0..26.0.
  for (int i = 0; i < 32; ++i) all.i32be(i % 3);
  r[1] = all.take();
  for (std::int32_t item = 2; item <= 33; ++item) r[item] = Int((item - 2) % 3);
  for (std::int32_t item = 34; item <= 40; ++item) r[item] = Real(20.0 + item - 34);
  return std::make_unique<ReportTableUnit>(link::kUnitGis, std::move(r));
}

}  // namespace

std::vector<std::unique_ptr<SimUnit>> MakeReadingUnits() {
  std::vector<std::unique_ptr<SimUnit>> units;
  units.push_back(Optics());
  units.push_back(ColumnGauges());
  units.push_back(Adc64());
  units.push_back(Power());
  units.push_back(Scan3());
  units.push_back(EShower());
  units.push_back(Cpd());
  units.push_back(Gis());
  return units;
}

}  // namespace tarvel::controller_sim
