// The link-status record (layout: link_status_layout.h): the server's writer and a client's
// reader.
//
// TLinkStatusRecord is the server's side. It creates the section "/TarvelLinkStatus<suffix>"
// (or adopts its own user's existing one of at least the record's size, as SharedSection
// checks), and writes it with a sequence lock rather than the records' named mutex: the writer
// is the one thread of one server, it is called from the receive path for every frame, and it
// must never wait for a reader. A reader that stops half-way (or dies) leaves nothing to
// recover, and a writer that dies half-way leaves an odd sequence that the next server's
// opening write makes even again. A section of this user left by a server of the shorter
// version-1 layout is grown to this layout's size (growing never invalidates a peer's mapping).
// Construction never fails: OpenStatus() says what went wrong and every write then returns
// false (the caller counts it). It also keeps the list of records the server runs without, for
// the diagnostics, whether or not the section itself is open. Main thread only; no system call
// and no allocation after construction and SetMissingRecords.
//
// TLinkStatusReader is a client's side: it maps the section read-only (so a client cannot
// disturb it) and copies a consistent snapshot, refusing a section whose layout it does not
// know. Reading is bounded: after kReadAttempts copies that each met a write in progress it
// gives up with Busy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "shm/link_status_layout.h"
#include "shm/shared_data.h"
#include "shm/shared_section.h"

namespace tarvel::shm {

class TLinkStatusRecord {
 public:
  explicit TLinkStatusRecord(const RecordOptions& options = {});
  TLinkStatusRecord(const TLinkStatusRecord&) = delete;
  TLinkStatusRecord& operator=(const TLinkStatusRecord&) = delete;

  const base::Status& OpenStatus() const { return openStatus_; }
  bool IsOpen() const { return base_ != nullptr; }
  const std::string& SectionName() const { return name_; }

  // The records the server runs without (set once, when the records have been opened): `mask`
  // goes into the record's missing-records word, the list (which may also name this record) is
  // kept for MissingRecords().
  bool SetMissingRecords(std::uint32_t mask, std::vector<MissingRecord> missing);
  const std::vector<MissingRecord>& MissingRecords() const { return missing_; }

  // The link's state: up or down, the generation and when the connection came up.
  bool WriteLink(bool up, std::uint64_t generation, std::uint64_t connectedNs);
  // One frame of `unit` (below kLinkStatusUnits; others only update the totals). Inline: it
  // runs on every frame.
  bool WriteFrame(std::uint32_t unit, std::uint64_t unitFrames, std::uint64_t nowNs,
                  std::uint64_t totalFrames) {
    namespace L = link_status;
    if (!base_) return false;
    Begin();
    Store64(L::kLastFrameNs, nowNs);
    Store64(L::kFrames, totalFrames);
    if (unit < kLinkStatusUnits) {
      const std::size_t slot = L::kUnits + unit * L::kUnitStride;
      Store64(slot + L::kUnitFrames, unitFrames);
      Store64(slot + L::kUnitLastNs, nowNs);
    }
    End();
    return true;
  }

 private:
  // The sequence lock: odd while a write is under way; readers retry until it is even and
  // unchanged around their copy.
  void Begin() {
    Ref64(link_status::kSequence).store(sequence_ + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  void End() {
    sequence_ += 2;
    Ref64(link_status::kSequence).store(sequence_, std::memory_order_release);
  }
  void Store64(std::size_t offset, std::uint64_t v) {
    Ref64(offset).store(v, std::memory_order_relaxed);
  }
  void Store32(std::size_t offset, std::uint32_t v) {
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base_ + offset))
        .store(v, std::memory_order_relaxed);
  }
  std::atomic_ref<std::uint64_t> Ref64(std::size_t offset) {
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(base_ + offset));
  }

  std::string name_;
  base::Status openStatus_;
  std::unique_ptr<SharedSection> section_;
  std::uint8_t* base_ = nullptr;
  std::uint64_t sequence_ = 0;  // the even value the section holds between writes
  std::vector<MissingRecord> missing_;
};

class TLinkStatusReader {
 public:
  static constexpr int kReadAttempts = 10000;

  // Opens "/TarvelLinkStatus<suffix>" read-only. NotFound when the server has not created it;
  // Corrupt when the object is open to other users; IOError for a failed call.
  static base::Result<std::unique_ptr<TLinkStatusReader>> Open(const std::string& suffix);
  ~TLinkStatusReader();
  TLinkStatusReader(const TLinkStatusReader&) = delete;
  TLinkStatusReader& operator=(const TLinkStatusReader&) = delete;

  // A consistent copy. OutOfRange: the section is shorter than the record or its header is not
  // the layout this reader knows. Busy: the writer was always in the middle of a write.
  base::Result<LinkStatusSnapshot> Read() const;

  const std::string& SectionName() const { return name_; }
  std::size_t Size() const { return size_; }

 private:
  TLinkStatusReader(std::string name, const std::uint8_t* base, std::size_t size)
      : name_(std::move(name)), base_(base), size_(size) {}

  std::string name_;
  const std::uint8_t* base_;
  std::size_t size_;
};

}  // namespace tarvel::shm
