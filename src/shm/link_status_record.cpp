#include "shm/link_status_record.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tarvel::shm {
namespace {

namespace L = link_status;

// Every field is naturally aligned in a page-aligned mapping, so each is one atomic access; the
// sequence orders them.
std::atomic_ref<std::uint64_t> Ref64(std::uint8_t* base, std::size_t offset) {
  return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(base + offset));
}
std::atomic_ref<std::uint32_t> Ref32(std::uint8_t* base, std::size_t offset) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base + offset));
}

// Loads of the reader: atomic ones from the live mapping (loads never write, so the read-only
// mapping is fine).
struct LiveLoads {
  const std::uint8_t* base;
  std::uint64_t U64(std::size_t o) const {
    return Ref64(const_cast<std::uint8_t*>(base), o).load(std::memory_order_relaxed);
  }
  std::uint32_t U32(std::size_t o) const {
    return Ref32(const_cast<std::uint8_t*>(base), o).load(std::memory_order_relaxed);
  }
  std::uint64_t Sequence() const {
    return Ref64(const_cast<std::uint8_t*>(base), L::kSequence).load(std::memory_order_acquire);
  }
  static void Fence() { std::atomic_thread_fence(std::memory_order_acquire); }
};
base::Status LayoutFault(const std::string& what) {
  return base::Status::OutOfRange(
      "the link-status record " + what + "; this reader knows layout version " +
      std::to_string(kLinkStatusVersion) + " of " + std::to_string(kLinkStatusSize) + " bytes");
}

// One copy; false when a write was in progress or happened meanwhile.
bool CopyOnce(const LiveLoads& in, LinkStatusSnapshot* out, base::Status* fault) {
  const std::uint64_t s1 = in.Sequence();
  if (s1 & 1) return false;
  const std::uint32_t magic = in.U32(L::kMagic);
  const std::uint32_t version = in.U32(L::kVersion);
  const std::uint32_t size = in.U32(L::kSize);
  const std::uint32_t units = in.U32(L::kUnitCount);
  LinkStatusSnapshot s;
  s.linkUp = in.U32(L::kLinkUp) != 0;
  s.serverPid = in.U32(L::kServerPid);
  s.generation = in.U64(L::kGeneration);
  s.connectedNs = in.U64(L::kConnectedNs);
  s.lastFrameNs = in.U64(L::kLastFrameNs);
  s.frames = in.U64(L::kFrames);
  for (std::size_t u = 0; u < kLinkStatusUnits; ++u) {
    const std::size_t slot = L::kUnits + u * L::kUnitStride;
    s.units[u].frames = in.U64(slot + L::kUnitFrames);
    s.units[u].lastNs = in.U64(slot + L::kUnitLastNs);
  }
  s.missingRecords = in.U32(L::kMissingRecords);
  LiveLoads::Fence();
  if (in.Sequence() != s1) return false;
  // The header is judged only on a consistent copy: the server writes it inside the lock.
  if (magic != kLinkStatusMagic || version != kLinkStatusVersion || size != kLinkStatusSize ||
      units != kLinkStatusUnits) {
    *fault = LayoutFault("has magic " + std::to_string(magic) + ", version " +
                         std::to_string(version) + ", size " + std::to_string(size) + ", " +
                         std::to_string(units) + " unit slots");
    return true;
  }
  *out = s;
  return true;
}

// A section of this user that an earlier server made with the shorter version-1 layout: grown
// to `size`, so the server keeps its record after an update. Growing leaves every peer's mapping
// of the old length valid; such a peer reads the new version number and refuses the layout, as
// a reader must. Anything else (another user's, open to other users' writes, already large
// enough) is left to SharedSection's checks.
void GrowOwnShorterSection(const std::string& name, std::size_t size, const LogSink& log) {
  const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0002) == 0 &&
      st.st_size > 0 && static_cast<std::size_t>(st.st_size) < size &&
      ::ftruncate(fd, static_cast<off_t>(size)) == 0) {
    try {
      log(std::string(kLinkStatusRecord) + ": section " + name + " of " +
          std::to_string(st.st_size) + " bytes (an earlier layout) grown to " +
          std::to_string(size));
    } catch (...) {
    }
  }
  ::close(fd);
}

}  // namespace

TLinkStatusRecord::TLinkStatusRecord(const RecordOptions& options)
    : name_("/" + std::string(kLinkStatusRecord) + options.nameSuffix) {
  const LogSink log = options.log ? options.log : DefaultRecordLog();
  GrowOwnShorterSection(name_, kLinkStatusSize, log);
  auto section = SharedSection::Open(name_, SharedSection::Mode::kCreate, kLinkStatusSize, log,
                                     SharedSection::Owner::kSelf);
  if (!section.ok()) {
    openStatus_ = section.status();
    try {
      log(std::string(kLinkStatusRecord) + ": " + openStatus_.message());
    } catch (...) {
      // A sink that throws must not stop the server.
    }
    return;
  }
  section_ = std::move(*section);
  base_ = section_->bytes().data();
  // A section left by an earlier server may hold an odd sequence (it died mid-write) or
  // another layout: start from the next even value and write everything afresh.
  const std::uint64_t found = Ref64(L::kSequence).load(std::memory_order_relaxed);
  sequence_ = (found + 1) & ~std::uint64_t{1};
  Begin();
  for (std::size_t o = L::kLinkUp; o < kLinkStatusSize; o += 4) Store32(o, 0);
  Store32(L::kMagic, kLinkStatusMagic);
  Store32(L::kVersion, kLinkStatusVersion);
  Store32(L::kSize, static_cast<std::uint32_t>(kLinkStatusSize));
  Store32(L::kUnitCount, kLinkStatusUnits);
  Store32(L::kServerPid, static_cast<std::uint32_t>(::getpid()));
  End();
}

bool TLinkStatusRecord::SetMissingRecords(std::uint32_t mask, std::vector<MissingRecord> missing) {
  missing_ = std::move(missing);
  if (!base_) return false;
  Begin();
  Store32(L::kMissingRecords, mask);
  End();
  return true;
}

bool TLinkStatusRecord::WriteLink(bool up, std::uint64_t generation, std::uint64_t connectedNs) {
  if (!base_) return false;
  Begin();
  Store32(L::kLinkUp, up ? 1 : 0);
  Store64(L::kGeneration, generation);
  Store64(L::kConnectedNs, connectedNs);
  End();
  return true;
}

// ---- reader ----

base::Result<std::unique_ptr<TLinkStatusReader>> TLinkStatusReader::Open(
    const std::string& suffix) {
  const std::string name = "/" + std::string(kLinkStatusRecord) + suffix;
  const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    if (errno == ENOENT) {
      return base::Status::NotFound("shared section " + name +
                                    " does not exist (is the server running?)");
    }
    return base::Status::FromErrno("shm_open(" + name + ")", errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return base::Status::FromErrno("fstat(" + name + ")", err);
  }
  if ((st.st_mode & 07777 & ~0660u) != 0) {
    ::close(fd);
    return base::Status::Corrupt("shared object " + name +
                                 " is open to other users; it was left untouched");
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return base::Status::Unavailable("shared section " + name + " is empty");
  }
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  const int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) return base::Status::FromErrno("mmap(" + name + ")", err);
  return std::unique_ptr<TLinkStatusReader>(
      new TLinkStatusReader(name, static_cast<const std::uint8_t*>(p), size));
}

TLinkStatusReader::~TLinkStatusReader() {
  ::munmap(const_cast<std::uint8_t*>(base_), size_);
}

base::Result<LinkStatusSnapshot> TLinkStatusReader::Read() const {
  if (size_ < kLinkStatusSize) {
    return LayoutFault("section " + name_ + " has only " + std::to_string(size_) + " bytes");
  }
  const LiveLoads in{base_};
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    LinkStatusSnapshot s;
    base::Status fault;
    if (!CopyOnce(in, &s, &fault)) continue;
    if (!fault.ok()) return fault;
    return s;
  }
  return base::Status::Busy("the link-status record " + name_ +
                            " was being written at every attempt");
}

}  // namespace tarvel::shm
