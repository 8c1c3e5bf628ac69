// tarvel-pattern-block: a client's pattern block, as a scan client leaves it before a bitmap or
// vector start.
//
//   tarvel-pattern-block NAME SIZE      creates section "/NAME" (mode 0660) of SIZE bytes, fills
//                                       byte i with (i * 13 + 1) mod 256, prints "ready", exits
//   tarvel-pattern-block --unlink NAME  removes it
//
// The section outlives the process, as a client's does until it unlinks it. Exit 0 on success,
// 1 with a message on stderr otherwise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "tarvel-pattern-block: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--unlink") {
    const std::string object = std::string("/") + argv[2];
    if (::shm_unlink(object.c_str()) != 0 && errno != ENOENT) return Fail("shm_unlink " + object);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarvel-pattern-block NAME SIZE | --unlink NAME\n");
    return 1;
  }
  const std::string object = std::string("/") + argv[1];
  char* end = nullptr;
  errno = 0;
  const unsigned long long size = std::strtoull(argv[2], &end, 10);
  if (errno != 0 || *end != '\0' || size == 0 || size > (1ull << 30)) {
    std::fprintf(stderr, "tarvel-pattern-block: size %s is not 1..2^30\n", argv[2]);
    return 1;
  }
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0660);
  if (fd < 0) return Fail("shm_open " + object);
  if (::fchmod(fd, 0660) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return Fail("size " + object);
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return Fail("mmap " + object);
  auto* bytes = static_cast<unsigned char*>(p);
  for (unsigned long long i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 1);
  ::munmap(p, size);
  ::close(fd);
  std::printf("ready\n");
  return 0;
}
