/*
 * Keeps the shields the user repainted, keyed by path, in one JSON file, and falls back to the
 * path-derived shield for every other path. The constructor loads under a shared file lock. Each
 * change takes the exclusive lock, reloads when another process has replaced the file since the
 * stamp last seen, applies the edit and writes, putting the old map back if the write throws. A
 * file that could not be read, or a link to foreign contents, stops writes; damaged contents are
 * moved aside before anything is written.
 */
#include "realms/realm_identity_store.h"

#include <cerrno>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/state_file.h"
#include "realms/realm_identity_json.h"

namespace tessik {

RealmIdentityStore::RealmIdentityStore(const FileUrl& directory, LogSink log, WholeFileReader readFile)
    : fileURL_(directory.appending(fileName)), log_(std::move(log)), readFile_(std::move(readFile)) {
    StateFileLock lock(fileURL_.path(), StateFileLock::Mode::shared);
    load();
}

void RealmIdentityStore::load() {
    const std::string& path = fileURL_.path();
    // Taken before the read, so changeAndSave can tell later whether the file was replaced since
    // this load.
    stamp_ = StateFileStamp::of(path);
    std::string text;
    try {
        text = readFile_ ? readFile_(path) : StateFile::read(path);
    } catch (const FsError& error) {
        // A missing file, or a path through something that is not a folder, means no shields are
        // stored yet: the store starts empty and nothing blocks a save.
        if (error.isPosix(ENOENT) || error.isPosix(ENOTDIR)) return;
        // Only contents that do not decode are damage; this read may work next time.
        unreadFile_ = error;
        if (log_) {
            log_("Tessik: ignoring the shields in " + path + " for now (" + error.description() +
                 "); the file was left in place and is not saved over until it can be read");
        }
        return;
    }
    std::string problem;
    try {
        rapidjson::Document document = json::parse(text);
        const rapidjson::Value& object = json::requireObject(document, "identities");
        std::map<std::string, RealmIdentity> loaded;
        // A repeated key replaces the earlier one, and the stored overrides are replaced only once
        // every entry decodes, so one bad entry leaves them empty.
        for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
            loaded.insert_or_assign(json::asString(it->name), decodeRealmIdentity(it->value));
        overrides = std::move(loaded);
        return;
    } catch (const json::DecodeError& error) {
        problem = error.what();
    }

    if (auto linked = DamagedFile::keptBehindLink(path)) {
        // The link and the file it leads to are the user's: neither is moved
        // nor written over, as for a file that could not be read.
        unreadFile_ = *linked;
        if (log_) {
            log_("Tessik: ignoring the shields in " + path + ", a link to a file that does not hold shields (" +
                 problem + "); the link and its file were left as they are and are not saved over in this run");
        }
        return;
    }
    std::string line = "Tessik: ignoring the shields in " + path + " (" + problem + ")";
    try {
        line += "; kept the file as " + DamagedFile::setAside(path, Date::now());
    } catch (const FsError& error) {
        damagedFilePending_ = true;
        line += "; could not set it aside (" + error.description() + "), so it will not be saved over";
    }
    if (log_) log_(line);
}

RealmIdentity RealmIdentityStore::identity(const std::string& path) const {
    auto it = overrides.find(path);
    return it != overrides.end() ? it->second : RealmIdentity::derived(path);
}

void RealmIdentityStore::setOverride(const RealmIdentity& identity, const std::string& path) {
    changeAndSave([&](auto& overrides) { overrides.insert_or_assign(path, identity); });
}

void RealmIdentityStore::removeOverride(const std::string& path) {
    changeAndSave([&](auto& overrides) { overrides.erase(path); });
}

void RealmIdentityStore::changeAndSave(const std::function<void(std::map<std::string, RealmIdentity>&)>& change) {
    StateFileLock lock(fileURL_.path(), StateFileLock::Mode::exclusive);
    // Writers replace the file whole, so only a file that is there and is not
    // the one last seen was written by another process: the change starts from it.
    const auto now = StateFileStamp::of(fileURL_.path());
    // A file that is now missing keeps the map in memory; a reload clears both flags first,
    // because load() sets them afresh from what it finds.
    if (now && now != stamp_) {
        overrides.clear();
        unreadFile_.reset();
        damagedFilePending_ = false;
        load();
    }
    // The copy taken before the edit is what a failed write restores.
    auto before = overrides;
    change(overrides);
    try {
        write();
    } catch (...) {
        overrides = std::move(before);
        throw;
    }
}

// Unlike changeAndSave, this does not compare stamps, so it writes this store's map over any newer
// file.
void RealmIdentityStore::save() {
    StateFileLock lock(fileURL_.path(), StateFileLock::Mode::exclusive);
    write();
}

void RealmIdentityStore::write() {
    json::Writer writer;
    writer.beginObject();
    for (const auto& [path, identity] : overrides) {
        writer.key(path);
        identity.encode(writer);
    }
    writer.endObject();
    std::string bytes = writer.take();

    const std::string& path = fileURL_.path();
    // Checked before anything touches the disk, so not even the folder is created while the file
    // could not be read.
    if (unreadFile_) throw *unreadFile_;
    createDirectories(fileURL_.deletingLastPathComponent().path(), 0700);
    if (damagedFilePending_) {
        try {
            std::string keptAs = DamagedFile::setAside(path, Date::now());
            if (log_) log_("Tessik: kept the unreadable " + path + " as " + keptAs);
        } catch (const FsError& error) {
            // ENOENT means the damaged file is already gone, so there is nothing left to keep and
            // the write goes ahead.
            if (!error.isPosix(ENOENT)) throw;
        }
        damagedFilePending_ = false;
    }
    StateFile::write(path, bytes, 0600);
    // Recording the stamp of this store's own write keeps the next change from reloading what it
    // just wrote.
    stamp_ = StateFileStamp::of(path);
}

}  // namespace tessik
