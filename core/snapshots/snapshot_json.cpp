/*
 * Writes snapshots, their entries and their issues as JSON objects through json::Writer, and reads
 * them back from parsed rapidjson values. The writers enforce the same path and size rules the
 * readers check, throwing EncodeError before appending anything of a refused record. The readers
 * build each record key by key through the json helpers and the field checks here. A failing field
 * throws DecodeError through fail, which abandons the whole snapshot being read.
 */
#include "snapshots/snapshot_json.h"

#include <string>

#include "snapshots/snapshot_json_dom.h"

namespace tessik::SnapshotJson {

namespace {

// It is marked noreturn, so the value-returning checks below need no return after calling it.
[[noreturn]] void fail(std::string message) { throw json::DecodeError(message); }

// What the reader would refuse is never written: one such record would make
// the whole file unreadable at the next start.
void checkWritable(std::string_view relativePath) {
    if (!isValidRelativePath(relativePath))
        throw json::EncodeError("relative path \"" + std::string(relativePath) + "\" is empty, absolute or damaged");
}

}  // namespace

void writeEntry(json::Writer& w, const SnapshotEntry& entry) {
    // Both checks run before beginObject, so a refused record leaves the writer's buffer
    // untouched.
    checkWritable(entry.relativePath());
    if (entry.allocatedSize < 0) throw json::EncodeError("size " + std::to_string(entry.allocatedSize) + " is negative");
    w.beginObject();
    w.key(Key::relativePath);
    w.string(entry.relativePath());
    w.key(Key::allocatedSize);
    w.int64(entry.allocatedSize);
    // An absent date writes no key at all, and entryFromJson treats that key as optional.
    if (entry.modifiedAt) {
        w.key(Key::modifiedAt);
        w.string(entry.modifiedAt->iso8601());
    }
    w.key(Key::kind);
    w.string(entry.kind.rawValue());
    w.key(Key::isDirectory);
    w.boolean(entry.isDirectory);
    w.endObject();
}

void writeIssue(json::Writer& w, const ScanIssue& issue) {
    checkWritable(issue.relativePath);
    w.beginObject();
    w.key(Key::relativePath);
    w.string(issue.relativePath);
    w.key(Key::reason);
    w.string(issue.reason.rawValue());
    w.endObject();
}

void writeSnapshot(json::Writer& w, const ScanSnapshot& snapshot, const std::function<void(json::Writer&)>& afterRecord) {
    w.beginObject();
    w.key(Key::id);
    w.string(snapshot.id.uuidString());
    w.key(Key::rootPath);
    w.string(snapshot.rootPath);
    w.key(Key::capturedAt);
    w.string(snapshot.capturedAt.iso8601());
    w.key(Key::entries);
    w.beginArray();
    for (const auto& entry : snapshot.entries) {
        writeEntry(w, entry);
        // It is called only after a whole record, so a caller draining the buffer here cuts pieces
        // at record boundaries.
        if (afterRecord) afterRecord(w);
    }
    w.endArray();
    w.key(Key::issues);
    w.beginArray();
    for (const auto& issue : snapshot.issues) {
        writeIssue(w, issue);
        if (afterRecord) afterRecord(w);
    }
    w.endArray();
    w.key(Key::isComplete);
    w.boolean(snapshot.isComplete);
    w.endObject();
}

bool isValidRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // Walks the components between slashes. "a/b" yields "a" then "b" and passes. "a/" leaves an
    // empty last component and "a//b" an empty middle one, so both fail, as do "./a" and "a/..".
    for (;;) {
        size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // The last component has been checked, so the whole path holds.
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

void checkRelativePath(std::string_view path) {
    if (!isValidRelativePath(path)) fail("relative path \"" + std::string(path) + "\" is empty, absolute or damaged");
}

// Returns the size unchanged when it is zero or more.
int64_t checkedSize(int64_t size) {
    if (size < 0) fail("size " + std::to_string(size) + " is negative");
    return size;
}

FileKind kindFromJson(std::string_view text) {
    // A raw value FileKind does not know fails the record rather than mapping to a default.
    if (auto kind = FileKind::fromRawValue(text)) return *kind;
    fail("unknown kind \"" + std::string(text) + "\"");
}

ScanIssue::Reason reasonFromJson(std::string_view text) {
    if (auto reason = ScanIssue::Reason::fromRawValue(text)) return *reason;
    fail("unknown issue reason \"" + std::string(text) + "\"");
}

Uuid idFromJson(std::string_view text) {
    if (auto id = Uuid::fromString(text)) return *id;
    fail("\"" + std::string(text) + "\" is not a UUID");
}

// `key` only names the field in the error message.
Date dateFromJson(std::string_view text, std::string_view key) {
    if (auto date = Date::fromIso8601(text)) return *date;
    fail("key \"" + std::string(key) + "\" holds no ISO 8601 date: \"" + std::string(text) + "\"");
}

SnapshotEntry entryFromJson(const rapidjson::Value& object) {
    json::requireObject(object, "snapshot entry");
    SnapshotEntry entry;
    entry.setRelativePath(json::getString(object, Key::relativePath));
    // The check runs on the path as stored by setRelativePath, not on the raw string.
    checkRelativePath(entry.relativePath());
    entry.allocatedSize = checkedSize(json::getInt64(object, Key::allocatedSize));
    // A missing modifiedAt leaves the date empty, and a present one must parse.
    if (auto text = json::optionalString(object, Key::modifiedAt)) entry.modifiedAt = dateFromJson(*text, Key::modifiedAt);
    entry.kind = kindFromJson(json::getString(object, Key::kind));
    entry.isDirectory = json::getBool(object, Key::isDirectory);
    return entry;
}

ScanIssue issueFromJson(const rapidjson::Value& object) {
    json::requireObject(object, "scan issue");
    ScanIssue issue;
    issue.relativePath = json::getString(object, Key::relativePath);
    checkRelativePath(issue.relativePath);
    issue.reason = reasonFromJson(json::getString(object, Key::reason));
    return issue;
}

ScanSnapshot snapshotFromJson(const rapidjson::Value& object) {
    json::requireObject(object, "snapshot");
    ScanSnapshot snapshot;
    snapshot.id = idFromJson(json::getString(object, Key::id));
    snapshot.rootPath = json::getString(object, Key::rootPath);
    snapshot.capturedAt = dateFromJson(json::getString(object, Key::capturedAt), Key::capturedAt);
    const auto& entries = json::requireArray(json::requireMember(object, Key::entries), Key::entries);
    // Reserves from the array's size; one bad entry throws, and the partly built snapshot is
    // discarded.
    snapshot.entries.reserve(entries.Size());
    for (const auto& entry : entries.GetArray()) snapshot.entries.push_back(entryFromJson(entry));
    const auto& issues = json::requireArray(json::requireMember(object, Key::issues), Key::issues);
    snapshot.issues.reserve(issues.Size());
    for (const auto& issue : issues.GetArray()) snapshot.issues.push_back(issueFromJson(issue));
    snapshot.isComplete = json::getBool(object, Key::isComplete);
    return snapshot;
}

}  // namespace tessik::SnapshotJson
