#pragma once

#include <map>
#include <string>

#include "foundation/file_url.h"
#include "realms/damaged_file.h"
#include "realms/realm_identity.h"

namespace tessik {

// The shields the user repainted, kept in "identities.json" keyed by the realm
// path exactly as the caller spells it; every other path gets its derived
// shield. A value: copies are independent.
class RealmIdentityStore {
public:
    static constexpr const char* fileName = "identities.json";

    // Loads leniently: a missing file gives no overrides; a file that cannot be
    // read or decoded gives none either, is logged, and is set aside as
    // identities.json.corrupt-<date> so no later save writes over it.
    explicit RealmIdentityStore(const FileUrl& directory, LogSink log = {});

    const FileUrl& fileURL() const { return fileURL_; }

    // The override stored under exactly `path`, else the shield derived from it.
    RealmIdentity identity(const std::string& path) const;

    // Change, then save; when the save throws, the overrides are put back as
    // they were and the error is rethrown (FsError, or json::EncodeError for a
    // path that is not valid UTF-8).
    void setOverride(const RealmIdentity& identity, const std::string& path);
    // Saves even when there was nothing to remove.
    void removeOverride(const std::string& path);

    // Writes the overrides durably (folder 0700, file 0600). Throws.
    void save();

    std::map<std::string, RealmIdentity> overrides;

private:
    void load();
    void changeAndSave(std::map<std::string, RealmIdentity> changed);

    FileUrl fileURL_;
    LogSink log_;
    // The damaged file could not be set aside at load; save tries again first.
    bool damagedFilePending_ = false;
};

}  // namespace tessik
