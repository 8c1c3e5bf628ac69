// EqualsIgnoreCase: ASCII comparison without regard to letter case, the rule of the file names,
// INI keys and record field names the system inherited from a case-insensitive platform.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tarvel::base {

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace tarvel::base
