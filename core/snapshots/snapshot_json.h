#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/date.h"
#include "foundation/json.h"
#include "foundation/uuid.h"
#include "scan/file_kind.h"
#include "snapshots/scan_issue.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_entry.h"

// The JSON forms of the snapshot records, as the snapshot file holds them:
// keys in field order, dates as whole-second ISO 8601 UTC strings, no
// "modifiedAt" key for an absent date. Decoding from a parsed document is in
// snapshot_json_dom.h; the field checks below serve any reader (DOM or SAX),
// and each throws json::DecodeError naming what was wrong.
namespace tessik::SnapshotJson {

// Key names, in the order they are written.
namespace Key {
inline constexpr const char* id = "id";
inline constexpr const char* rootPath = "rootPath";
inline constexpr const char* capturedAt = "capturedAt";
inline constexpr const char* entries = "entries";
inline constexpr const char* issues = "issues";
inline constexpr const char* isComplete = "isComplete";
inline constexpr const char* relativePath = "relativePath";
inline constexpr const char* allocatedSize = "allocatedSize";
inline constexpr const char* modifiedAt = "modifiedAt";
inline constexpr const char* kind = "kind";
inline constexpr const char* isDirectory = "isDirectory";
inline constexpr const char* reason = "reason";
}  // namespace Key

// Appends one record as an object. Throws json::EncodeError for text that is
// not valid UTF-8 and for a record the readers refuse (a damaged relative
// path, a negative size), before anything of it is appended.
void writeEntry(json::Writer& writer, const SnapshotEntry& entry);
void writeIssue(json::Writer& writer, const ScanIssue& issue);
// Appends the whole snapshot object. When `afterRecord` is given it is called
// after each entry and issue, so a streaming caller can drain writer.buffer().
void writeSnapshot(json::Writer& writer, const ScanSnapshot& snapshot,
                   const std::function<void(json::Writer&)>& afterRecord = {});

// A realm-relative path a record may hold: not empty, not absolute, no
// trailing "/", and no empty, "." or ".." component. Anything else could name
// a place outside the realm, so a stored record holding it is refused.
bool isValidRelativePath(std::string_view path);

// Field checks; each returns the decoded value or throws json::DecodeError.
void checkRelativePath(std::string_view path);
int64_t checkedSize(int64_t size);
FileKind kindFromJson(std::string_view text);
ScanIssue::Reason reasonFromJson(std::string_view text);
Uuid idFromJson(std::string_view text);
Date dateFromJson(std::string_view text, std::string_view key);

}  // namespace tessik::SnapshotJson
