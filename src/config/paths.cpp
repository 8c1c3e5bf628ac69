/*
 * Maps Windows-style paths used by the configuration onto a root directory on the native file
 * system, and finds existing files whose names differ only in case. OrvoRoot takes the root from
 * an environment variable, with a fixed default. NativePath turns drive paths into paths under or
 * beside that root. ResolveCaseInsensitive is applied afterwards to look up the real spelling on a
 * case-sensitive file system.
 */
#include "config/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/ignore_case.h"

namespace tarvel::config {

std::filesystem::path OrvoRoot() {
  // An unset or empty variable both fall back to the default root.
  const char* env = std::getenv("TARVEL_ORVO_ROOT");
  return (env && *env) ? std::filesystem::path(env) : std::filesystem::path("/opt/ORVO");
}

std::filesystem::path NativePath(std::string_view windowsPath) {
  std::string p(windowsPath);
  std::replace(p.begin(), p.end(), '\\', '/');
  // A drive-letter path under C:/ORVO maps onto the ORVO root; any other drive path keeps its
  // folders below the root's parent is not meaningful here, so it is taken relative to the root.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    // Any drive letter is accepted, and the letter itself is dropped.
    std::string rest = p.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    const std::string_view orvo = "ORVO";
    // The first folder must equal the fixed folder name in any case and must end there or at a
    // slash. "XORVO" therefore fails the test, while "orvo/Data" passes.
    if (rest.size() >= orvo.size() &&
        base::EqualsIgnoreCase(std::string_view(rest).substr(0, 4), orvo) &&
        (rest.size() == 4 || rest[4] == '/')) {
      // Here "name/Data" becomes "Data" and maps to root/Data; the bare folder maps to the root
      // itself.
      rest = rest.size() > 5 ? rest.substr(5) : std::string();
      return rest.empty() ? OrvoRoot() : OrvoRoot() / rest;
    }
    // Other drive paths are placed next to the root, under its parent.
    return OrvoRoot().parent_path() / rest;
  }
  // A path with no drive letter is returned with slashes only, so a relative path stays relative.
  return std::filesystem::path(p);
}

std::filesystem::path ResolveCaseInsensitive(const std::filesystem::path& p) {
  std::error_code ec;
  // A path that already exists is returned untouched, so no directory is scanned in the common
  // case.
  if (p.empty() || std::filesystem::exists(p, ec)) return p;
  std::filesystem::path built;
  for (const auto& part : p) {
    const std::filesystem::path candidate = built / part;
    // A leading root, "." or ".." is copied as it is, since there is nothing to match it against.
    if (built.empty() && (part == "/" || part == "." || part == "..")) {
      built = candidate;
      continue;
    }
    if (part == "." || part == ".." || std::filesystem::exists(candidate, ec)) {
      built = candidate;
      continue;
    }
    // A relative path is searched from the current directory.
    const std::filesystem::path dir = built.empty() ? std::filesystem::path(".") : built;
    std::filesystem::path match;
    // A listing error ends the scan quietly. When several entries differ only in case, the first
    // one in directory order wins.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (base::EqualsIgnoreCase(it->path().filename().string(), part.string())) {
        match = it->path().filename();
        break;
      }
    }
    // The original path is returned, not the partly resolved one, so callers get back exactly what
    // they passed in.
    if (match.empty()) return p;  // not there under any spelling
    built /= match;
  }
  return built;
}

}  // namespace tarvel::config
