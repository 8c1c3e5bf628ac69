/*
 * Looks up fields of the kRecords tables by record name and by field text, comparing names without
 * regard to case. The field text is a bare name, a name with an absolute index in brackets, or a
 * name with an element name in brackets. A FieldRef carries the field, the absolute index and the
 * element's offset.
 */
#include "shm/field_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "base/ignore_case.h"

namespace tarvel::shm {
namespace {

// Turns a zero-based element position into a FieldRef; a position outside 0..count-1 gives
// nullopt.
std::optional<FieldRef> Ref(const FieldInfo& f, int k) {
  if (k < 0 || k >= f.count) return std::nullopt;
  return FieldRef{&f, f.index + k, f.OffsetOf(k)};
}

}  // namespace

// An unknown record gives an empty span, so FindField then matches nothing.
std::span<const FieldInfo> FieldsOf(std::string_view record) {
  for (const RecordInfo& r : kRecords)
    if (r.name == record) return r.fields;
  return {};
}

std::optional<FieldRef> FindField(std::string_view record, std::string_view text) {
  std::string_view name = text;
  std::string_view sub;
  const auto open = text.find('[');
  if (open != std::string_view::npos) {
    // A '[' is accepted only when the text ends in ']'; "Gain[3]" splits into name "Gain" and sub
    // "3".
    if (text.back() != ']') return std::nullopt;
    name = text.substr(0, open);
    sub = text.substr(open + 1, text.size() - open - 2);
  }
  for (const FieldInfo& f : FieldsOf(record)) {
    if (!base::EqualsIgnoreCase(f.name, name)) continue;
    if (open == std::string_view::npos) {
      // A bare name matches only a one-element field; an array needs a subscript.
      if (f.count == 1) return Ref(f, 0);
      continue;
    }
    std::int64_t index = 0;
    const auto [p, ec] = std::from_chars(sub.data(), sub.data() + sub.size(), index);
    // The subscript counts as a number only when all of it parses. For a field with index 10 and
    // count 4, "[12]" is element 2.
    if (ec == std::errc() && p == sub.data() + sub.size()) {
      // Another field of the same name may hold this index.
      if (index >= f.index && index < f.index + f.count)
        return Ref(f, static_cast<int>(index - f.index));
      continue;
    }
    // Otherwise the subscript is matched against element names, and empty names never match.
    for (std::size_t k = 0; k < f.elementNames.size(); ++k) {
      if (!f.elementNames[k].empty() && base::EqualsIgnoreCase(f.elementNames[k], sub))
        return Ref(f, static_cast<int>(k));
    }
  }
  return std::nullopt;
}

// Arrays get their absolute index, so element 0 of a field at index 10 reads "name[10]".
std::string ElementLabel(const FieldInfo& f, int k) {
  std::string label(f.name);
  if (f.count > 1) label += "[" + std::to_string(f.index + k) + "]";
  return label;
}

}  // namespace tarvel::shm
