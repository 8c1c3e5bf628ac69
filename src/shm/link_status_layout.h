// The link-status record "TarvelLinkStatus": its layout, the one home of its offsets.
//
// A sixth shared section beside the five machine records. It tells a client whether the values
// in those records are live: whether the controller link is up, which connection it is (the
// generation), and when a frame last arrived from each unit. Times are CLOCK_MONOTONIC
// nanoseconds, which every process of the machine shares, so a reader subtracts them from its
// own clock to get ages; 0 means "never".
//
// Little-endian, fixed offsets:
//   0   u32  magic kLinkStatusMagic ("TLNK")
//   4   u32  layout version kLinkStatusVersion
//   8   u32  bytes of the layout (kLinkStatusSize)
//   12  u32  unit slots (kLinkStatusUnits)
//   16  u64  sequence: odd while the server writes, even when the contents are consistent
//   24  u32  link up (1) or down (0)
//   28  u32  pid of the server that writes the record
//   32  u64  link generation: 1 for the first connection of this server, +1 for each one after
//   40  u64  monotonic ns when the current (or last) connection came up; 0 never
//   48  u64  monotonic ns of the last frame received from any unit; 0 never
//   56  u64  frames received since the server started
//   64  32 unit slots of 16 bytes, by unit id: u64 frames received, u64 monotonic ns of the last
//   576 u32  records the server runs without: bit i for record i of kRecordNames (monitor, ion,
//            stage, monitoring SEM, dial), set when it could not be opened or adopted
//   580 60 bytes reserved, zero: room for later fields without a new version
//
// Version 1 (576 bytes) ended at the unit slots; version 2 added the missing-records word.
// The server is the only writer and never waits for a reader: it makes the sequence odd, writes,
// and makes it even again (a sequence lock). A reader copies the contents between two reads of
// an even, unchanged sequence and retries otherwise. A reader refuses a section whose magic,
// version, size or slot count is not the one it knows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::shm {

inline constexpr std::string_view kLinkStatusRecord = "TarvelLinkStatus";

inline constexpr std::uint32_t kLinkStatusMagic = 0x4B4E4C54u;  // "TLNK" in memory order
inline constexpr std::uint32_t kLinkStatusVersion = 2;
inline constexpr std::uint32_t kLinkStatusUnits = 32;  // unit ids 0..31

namespace link_status {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kUnitCount = 12;
inline constexpr std::size_t kSequence = 16;
inline constexpr std::size_t kLinkUp = 24;
inline constexpr std::size_t kServerPid = 28;
inline constexpr std::size_t kGeneration = 32;
inline constexpr std::size_t kConnectedNs = 40;
inline constexpr std::size_t kLastFrameNs = 48;
inline constexpr std::size_t kFrames = 56;
inline constexpr std::size_t kUnits = 64;
inline constexpr std::size_t kUnitStride = 16;
inline constexpr std::size_t kUnitFrames = 0;  // within a slot
inline constexpr std::size_t kUnitLastNs = 8;  // within a slot
inline constexpr std::size_t kMissingRecords = kUnits + kLinkStatusUnits * kUnitStride;
inline constexpr std::size_t kReserved = kMissingRecords + 4;
}  // namespace link_status

inline constexpr std::size_t kLinkStatusSize = 640;
static_assert(link_status::kMissingRecords == 576 && link_status::kReserved < kLinkStatusSize);

// A consistent copy of the record.
struct LinkStatusUnit {
  std::uint64_t frames = 0;
  std::uint64_t lastNs = 0;  // 0: never reported
};
struct LinkStatusSnapshot {
  bool linkUp = false;
  std::uint32_t serverPid = 0;
  std::uint64_t generation = 0;
  std::uint64_t connectedNs = 0;
  std::uint64_t lastFrameNs = 0;
  std::uint64_t frames = 0;
  LinkStatusUnit units[kLinkStatusUnits] = {};
  std::uint32_t missingRecords = 0;  // bit i: record i of kRecordNames is missing
};

// A record the server runs without, and why.
struct MissingRecord {
  std::string name;  // "OrvoMonitorData", or the link-status record itself
  std::string why;
};

}  // namespace tarvel::shm
