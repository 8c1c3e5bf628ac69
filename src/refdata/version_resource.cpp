/*
 * Finds a version resource in an ELF file and parses it into a TVersionResource. FileBytes reads
 * byte ranges within the file's size; Fields decodes header integers in the file's own byte order.
 * ReadVersionResource checks the identification bytes, reads the ELF header and the section header
 * table, loads the section name table, then looks for the section named kVersionSection and passes
 * its bytes to Parse. Any malformed header, out-of-range read, absent section or section without a
 * "key=value" entry gives nullopt.
 */
#include "refdata/version_resource.h"

#include <elf.h>

#include <array>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace tarvel::refdata {
namespace {

// Reads byte ranges of one file, never past its end.
class FileBytes {
 public:
  explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    std::error_code ec;
    size_ = std::filesystem::file_size(file, ec);
    // An unknown size becomes 0, which makes ok() false.
    if (ec) size_ = 0;
  }
  bool ok() const { return static_cast<bool>(in_) && size_ > 0; }
  std::uint64_t size() const { return size_; }
  bool Read(std::uint64_t offset, std::uint64_t n, std::vector<unsigned char>* out) {
    // Checked as n > size_ - offset so offset + n cannot overflow.
    if (offset > size_ || n > size_ - offset) return false;
    out->resize(static_cast<std::size_t>(n));
    // A previous short read leaves eof or fail set, which would make seekg and read fail.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(n));
    return in_.gcount() == static_cast<std::streamsize>(n);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Little- or big-endian fields of an ELF header, by the file's own data encoding.
class Fields {
 public:
  Fields(const std::vector<unsigned char>& b, bool big) : b_(b), big_(big) {}
  std::uint64_t U(std::size_t at, std::size_t width) const {
    // Bytes outside the buffer read as 0 instead of failing.
    if (at > b_.size() || width > b_.size() - at) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Bytes 01 02 of width 2 give 0x0102 big-endian and 0x0201 little-endian.
      const std::size_t k = big_ ? i : width - 1 - i;
      v = (v << 8) | b_[at + k];
    }
    return v;
  }

 private:
  // Only a reference: the vector passed in must outlive this object and stay unchanged.
  const std::vector<unsigned char>& b_;
  bool big_;
};

struct Section {
  std::uint64_t name = 0, type = 0, offset = 0, size = 0;
};

// Entries are NUL-separated, the last may lack its NUL. "A=1\0=2\0B\0A=3" gives A = "3": entries
// without a key or "=" are skipped and a later duplicate wins. "Translation" goes to its own
// field.
std::optional<TVersionResource> Parse(const std::vector<unsigned char>& data) {
  TVersionResource res;
  std::size_t at = 0;
  bool any = false;
  while (at < data.size()) {
    const auto* start = data.data() + at;
    const void* nul = std::memchr(start, '\0', data.size() - at);
    const std::size_t len = nul ? static_cast<const unsigned char*>(nul) - start : data.size() - at;
    const std::string entry(reinterpret_cast<const char*>(start), len);
    // Past the last entry this can exceed the size, which ends the loop.
    at += len + 1;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    any = true;
    const std::string key = entry.substr(0, eq);
    if (key == "Translation") {
      res.translation = entry.substr(eq + 1);
    } else {
      res.strings[key] = entry.substr(eq + 1);
    }
  }
  // nullopt when no entry had a key.
  if (!any) return std::nullopt;
  return res;
}

}  // namespace

std::optional<TVersionResource> ReadVersionResource(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  FileBytes f(file);
  if (!f.ok()) return std::nullopt;
  std::vector<unsigned char> h;
  if (!f.Read(0, EI_NIDENT, &h) || std::memcmp(h.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  const bool is64 = h[EI_CLASS] == ELFCLASS64;
  if (!is64 && h[EI_CLASS] != ELFCLASS32) return std::nullopt;
  if (h[EI_DATA] != ELFDATA2LSB && h[EI_DATA] != ELFDATA2MSB) return std::nullopt;
  const bool big = h[EI_DATA] == ELFDATA2MSB;
  const std::size_t ehsize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  // Replaces h with the whole header; the identification checks above are already done.
  if (!f.Read(0, ehsize, &h)) return std::nullopt;
  const Fields eh(h, big);
  const std::uint64_t shoff =
      is64 ? eh.U(offsetof(Elf64_Ehdr, e_shoff), 8) : eh.U(offsetof(Elf32_Ehdr, e_shoff), 4);
  const std::uint64_t shentsize = is64 ? eh.U(offsetof(Elf64_Ehdr, e_shentsize), 2)
                                       : eh.U(offsetof(Elf32_Ehdr, e_shentsize), 2);
  const std::uint64_t shnum =
      is64 ? eh.U(offsetof(Elf64_Ehdr, e_shnum), 2) : eh.U(offsetof(Elf32_Ehdr, e_shnum), 2);
  const std::uint64_t shstrndx =
      is64 ? eh.U(offsetof(Elf64_Ehdr, e_shstrndx), 2) : eh.U(offsetof(Elf32_Ehdr, e_shstrndx), 2);
  const std::size_t minEntry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
  // An entry size below the struct size would make the field offsets below read into the next
  // entry.
  if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum) return std::nullopt;
  std::vector<unsigned char> table;
  // Both factors come from 16-bit fields, so the product fits.
  if (!f.Read(shoff, shnum * shentsize, &table)) return std::nullopt;
  const Fields sh(table, big);
  auto sectionAt = [&](std::uint64_t i) {
    const std::size_t base = static_cast<std::size_t>(i * shentsize);
    Section s;
    if (is64) {
      s.name = sh.U(base + offsetof(Elf64_Shdr, sh_name), 4);
      s.type = sh.U(base + offsetof(Elf64_Shdr, sh_type), 4);
      s.offset = sh.U(base + offsetof(Elf64_Shdr, sh_offset), 8);
      s.size = sh.U(base + offsetof(Elf64_Shdr, sh_size), 8);
    } else {
      s.name = sh.U(base + offsetof(Elf32_Shdr, sh_name), 4);
      s.type = sh.U(base + offsetof(Elf32_Shdr, sh_type), 4);
      s.offset = sh.U(base + offsetof(Elf32_Shdr, sh_offset), 4);
      s.size = sh.U(base + offsetof(Elf32_Shdr, sh_size), 4);
    }
    return s;
  };
  const Section names = sectionAt(shstrndx);
  std::vector<unsigned char> strtab;
  if (names.size > 16 * kMaxSectionSize || !f.Read(names.offset, names.size, &strtab))
    return std::nullopt;
  const std::string wanted = kVersionSection;
  // Index 0 is skipped; the ELF format reserves it as the null section.
  for (std::uint64_t i = 1; i < shnum; ++i) {
    const Section s = sectionAt(i);
    // SHT_NOBITS sections hold no bytes in the file.
    if (s.name >= strtab.size() || s.type == SHT_NOBITS) continue;
    const std::size_t room = strtab.size() - static_cast<std::size_t>(s.name);
    const char* n = reinterpret_cast<const char*>(strtab.data() + s.name);
    // strnlen stops at the table's end, so a name without a NUL stays in range; the name must
    // match exactly, not just begin with kVersionSection.
    if (strnlen(n, room) != wanted.size() || wanted.compare(0, wanted.size(), n, wanted.size()))
      continue;
    std::vector<unsigned char> data;
    // The first section with the name decides; one too large or unreadable gives nullopt without
    // looking at later sections.
    if (s.size > kMaxSectionSize || !f.Read(s.offset, s.size, &data)) return std::nullopt;
    return Parse(data);
  }
  return std::nullopt;
}

}  // namespace tarvel::refdata
