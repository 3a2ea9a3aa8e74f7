#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "foundation/uuid.h"
#include "scan/file_kind.h"

namespace tessik {

// One filing rule of a realm: files of `kind` belong in `destinationFolderName`.
struct RealmRule {
    Uuid id;
    FileKind kind;
    std::string destinationFolderName;
    bool applyAfterPatrol = false;

    bool operator==(const RealmRule&) const = default;
};

namespace RealmRules {

inline constexpr size_t maximumRules = 20;

// Folder names by kind from the first twenty rules; a later rule for a kind wins.
std::map<FileKind::Value, std::string> folderOverrides(const std::vector<RealmRule>& rules);

// A realm's rules as a JSON array, in list order.
std::string encode(const std::vector<RealmRule>& rules);
void write(json::Writer& writer, const RealmRule& rule);
// All four keys required, a known kind, other keys ignored; throws json::DecodeError.
std::vector<RealmRule> decode(std::string_view text);

}  // namespace RealmRules
}  // namespace tessik
