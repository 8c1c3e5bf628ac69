// The version resource of a file: the version strings our binaries carry in their ELF section
// kVersionSection, written at build time (version_resource.cpp.in). Any other file, ELF or not,
// has no version resource.
//
// The section holds NUL-terminated "key=value" entries: "Translation" (eight hexadecimal digits,
// language and code page) and the ten version strings. The reader trusts nothing in the file:
// headers, section table, names and the section itself are read within the file's size, and a
// section larger than kMaxSectionSize is not read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tarvel::refdata {

inline constexpr const char* kVersionSection = ".tarvel_version";
inline constexpr std::uint64_t kMaxSectionSize = 64 * 1024;

struct TVersionResource {
  std::string translation;                     // e.g. "041103A4"; empty when not given
  std::map<std::string, std::string> strings;  // by name ("FileVersion", ...)
};

// The file's version resource; nullopt for a file without one or a file that cannot be read.
std::optional<TVersionResource> ReadVersionResource(const std::filesystem::path& file);

}  // namespace tarvel::refdata
