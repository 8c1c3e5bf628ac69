#include "shm/client_block.h"

#include <algorithm>

#include "shm/shared_section.h"

namespace tarvel::shm {

base::Result<std::vector<std::uint8_t>> ReadClientBlock(const std::string& name, std::size_t size) {
  if (name.empty() || name.size() > kMaxBlockNameLength || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return base::Status::InvalidArgument("pattern block name \"" + name +
                                         "\" is not a section name");
  }
  if (size == 0 || size > kMaxBlockBytes) {
    return base::Status::OutOfRange("pattern block size " + std::to_string(size) +
                                    " is outside 1.." + std::to_string(kMaxBlockBytes));
  }
  // Open refuses an object smaller than `size` and maps the rest at its real size.
  auto section = SharedSection::Open("/" + name, SharedSection::Mode::kOpen, size, {},
                                     SharedSection::Owner::kAnyone);
  if (!section.ok()) return section.status();
  const auto bytes = (*section)->bytes();
  if (bytes.size() < size) {
    return base::Status::OutOfRange("pattern block " + name + " holds " +
                                    std::to_string(bytes.size()) + " bytes, " +
                                    std::to_string(size) + " needed");
  }
  return std::vector<std::uint8_t>(bytes.begin(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace tarvel::shm
