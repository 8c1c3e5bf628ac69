// ReadClientBlock: a copy of the start of a pattern block a client filled in shared memory.
//
// The client names the block (its section name, without the leading "/"); the server opens it
// read-only, copies `size` bytes from its start and closes it again; the block and its mode are
// left as the client made them. Refused before anything is
// opened: a name that is empty, longer than a section name can be, ".", "..", or containing "/"
// or a zero byte, and a size of 0 or above kMaxBlockBytes. A block smaller than `size` is
// refused too (its size is the object's own, from fstat): the mapping is never read past the
// object's real size (which would fault). A block anyone may write is refused: a third process
// could change it while it is copied. The client must have finished writing before it names the
// block; no mutex guards it. Main thread only; nothing waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace tarvel::shm {

inline constexpr std::size_t kMaxBlockNameLength = 255;
inline constexpr std::size_t kMaxBlockBytes = 64u * 1024 * 1024;

base::Result<std::vector<std::uint8_t>> ReadClientBlock(const std::string& name, std::size_t size);

}  // namespace tarvel::shm
