#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"
#include "realms/damaged_file.h"
#include "realms/realm_identity.h"

namespace tessik {

// The shields the user repainted, kept in "identities.json" keyed by the realm
// path exactly as the caller spells it; every other path gets its derived
// shield. A value: copies are independent. Reads and changes of the file
// happen under its cross-process lock, and a change starts from what the file
// holds when another process wrote it since this store last read or wrote it.
class RealmIdentityStore {
public:
    static constexpr const char* fileName = "identities.json";

    // Loads leniently: a missing file gives no overrides; a file that was read
    // but does not decode gives none either, is logged, and is set aside as
    // identities.json.corrupt-<date> so no later save writes over it. A read
    // that fails (EIO, EACCES, EMFILE...) says nothing about the contents: it
    // gives no overrides, is logged, and the file stays where it is; saving
    // over it is refused with that read's error, and the next start reads it.
    // Behind a symbolic link, a file that does not decode is treated the same
    // way (EBADMSG): the link and the user's file it leads to stay as they are.
    explicit RealmIdentityStore(const FileUrl& directory, LogSink log = {}, WholeFileReader readFile = {});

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

    // Why the file could not be read at load, when it could not.
    const std::optional<FsError>& loadProblem() const { return unreadFile_; }

    std::map<std::string, RealmIdentity> overrides;

private:
    void load();
    // The caller holds the exclusive lock.
    void write();
    void changeAndSave(const std::function<void(std::map<std::string, RealmIdentity>&)>& change);

    FileUrl fileURL_;
    LogSink log_;
    // The damaged file could not be set aside at load; save tries again first.
    bool damagedFilePending_ = false;
    // The file could not be read at load: this store never saves over it.
    std::optional<FsError> unreadFile_;
    WholeFileReader readFile_;
    // The file as this store last read or wrote it.
    std::optional<StateFileStamp> stamp_;
};

}  // namespace tessik
