/*
 * Copies the first `size` bytes of a shared-memory object that a client named. The name and size
 * are checked before any system call. The object is then opened read-only and checked with fstat
 * for write access by others and for enough bytes. After that it is mapped, copied into a vector
 * and unmapped. TFd closes the descriptor on every return after shm_open, the error returns
 * included.
 */
#include "shm/client_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvel::shm {

namespace {

// Owns one descriptor and closes it when it goes out of scope, so no early return leaks it; -1
// means there is nothing to close.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

base::Result<std::vector<std::uint8_t>> ReadClientBlock(const std::string& name, std::size_t size) {
  // The name becomes the path "/name", so a slash would name another path and a zero byte would
  // cut the C string that shm_open sees.
  if (name.empty() || name.size() > kMaxBlockNameLength || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return base::Status::InvalidArgument("pattern block name \"" + name +
                                         "\" is not a section name");
  }
  if (size == 0 || size > kMaxBlockBytes) {
    return base::Status::OutOfRange("pattern block size " + std::to_string(size) +
                                    " is outside 1.." + std::to_string(kMaxBlockBytes));
  }
  // Read-only: the block is the client's, and nothing here may change it or its mode.
  const std::string object = "/" + name;
  TFd f{::shm_open(object.c_str(), O_RDONLY | O_CLOEXEC, 0)};
  if (f.fd < 0) return base::Status::FromErrno("shm_open(" + object + ")", errno);
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return base::Status::FromErrno("fstat(" + object + ")", errno);
  // Only the others-write bit is tested; a block its group may write is still read.
  if ((st.st_mode & S_IWOTH) != 0) {
    return base::Status::InvalidArgument("pattern block " + name +
                                         " may be written by anyone; it is not read");
  }
  // The object's real size bounds the mapping: reading past it would fault.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < size) {
    return base::Status::OutOfRange("pattern block " + name + " holds " +
                                    std::to_string(st.st_size) + " bytes, " + std::to_string(size) +
                                    " needed");
  }
  // Only `size` bytes are mapped and copied, even from a larger object: size 16 of a 4096-byte
  // object yields 16 bytes.
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, f.fd, 0);
  if (p == MAP_FAILED) return base::Status::FromErrno("mmap(" + object + ")", errno);
  const auto* bytes = static_cast<const std::uint8_t*>(p);
  std::vector<std::uint8_t> copy(bytes, bytes + size);
  ::munmap(p, size);
  return copy;
}

}  // namespace tarvel::shm
