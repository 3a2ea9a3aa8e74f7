#pragma once

#include <string>
#include <string_view>

namespace tessik::Text {

// The order of a file browser: case-insensitive, accent-sensitive, digit runs
// by numeric value, in the user's collation locale (root for C/POSIX). When the
// collator calls two different strings equal, their bytes decide, so the order
// is total. Returns <0, 0 or >0.
int localizedStandardCompare(std::string_view a, std::string_view b);
// The same without numeric ordering.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
// The collator's verdict alone, without the byte tie-break: 0 for texts that
// differ only in case, for stable sorts that keep such ties in input order.
int localizedCaseInsensitiveOrder(std::string_view a, std::string_view b);
// Whether `haystack` holds `needle` once case is folded; an empty needle is never contained.
bool localizedCaseInsensitiveContains(std::string_view haystack, std::string_view needle);

// Unicode full lower-case mapping, independent of the user's locale.
std::string lowercased(std::string_view text);

// A key whose byte order (memcmp, shorter first on a tie) equals the order of
// localizedStandardCompare before its byte tie-break. For sorting many strings.
std::string standardSortKey(std::string_view text);
// The key of `text` at the order's first level only (what is weighed before
// accents): two texts whose first-level weights agree get equal keys, and a
// text whose weights begin another's gets the smaller key.
std::string standardPrimarySortKey(std::string_view text);
// Whether the order's first level ignores "/" (some locales ignore
// punctuation there), in which case a path's weights do not show where its
// components end.
bool standardOrderIgnoresSlash();
// Whether `text` holds anything weighed at the first level as "/" is (a
// full-width solidus, say, or a character expanding to one).
bool hasSlashWeight(std::string_view text);
// A key whose byte order equals localizedCaseInsensitiveOrder: equal keys for
// texts that order treats as tied.
std::string caseInsensitiveSortKey(std::string_view text);
// Compares two (sortKey, text) pairs the way localizedStandardCompare compares the texts.
int compareWithSortKeys(std::string_view keyA, std::string_view a, std::string_view keyB, std::string_view b);

// Unicode scalar values after canonical composition (NFC); texts that compose
// alike are ordered by their bytes, so the order is total. Returns <0, 0 or >0.
int canonicalCompare(std::string_view a, std::string_view b);

bool isValidUtf8(std::string_view text);
// Invalid sequences replaced by U+FFFD, for display only.
std::string replacingInvalidUtf8(std::string_view text);

// The collation locale in use ("" for root). Tests may set one for this process;
// threads created afterwards pick it up.
std::string collationLocale();
void setCollationLocale(std::string_view locale);

}  // namespace tessik::Text
