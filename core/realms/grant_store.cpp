#include "realms/grant_store.h"

#include <algorithm>
#include <cerrno>

#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
#include "foundation/state_file.h"
#include "foundation/text.h"
#include "platform/folder_bookmark.h"

namespace tessik {

namespace {

std::vector<Grant> decodeGrants(std::string_view text) {
    auto doc = json::parse(text);
    const auto& array = json::requireArray(doc, "grants file");
    std::vector<Grant> grants;
    grants.reserve(array.Size());
    for (const auto& value : array.GetArray()) {
        json::requireObject(value, "grant");
        Grant grant;
        auto id = Uuid::fromString(json::getString(value, "id"));
        if (!id) throw json::DecodeError("key \"id\" is not a UUID");
        grant.id = *id;
        grant.path = json::getString(value, "path");
        auto bookmark = Base64::decode(json::getString(value, "bookmark"));
        if (!bookmark) throw json::DecodeError("key \"bookmark\" is not Base64");
        grant.bookmark = std::move(*bookmark);
        grant.dateGranted = Date(json::getDouble(value, "dateGranted"));
        grants.push_back(std::move(grant));
    }
    return grants;
}

std::string encodeGrants(const std::vector<Grant>& grants) {
    json::Writer writer;
    writer.beginArray();
    for (const auto& grant : grants) {
        writer.beginObject();
        writer.key("id");
        writer.string(grant.id.uuidString());
        writer.key("path");
        writer.string(grant.path);
        writer.key("bookmark");
        writer.string(Base64::encode(grant.bookmark));
        writer.key("dateGranted");
        writer.number(grant.dateGranted.timeIntervalSinceReferenceDate());
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
}

// A grant's path with one trailing "/" dropped ("/" itself becomes "").
std::string_view coveringBase(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

GrantStore::Platform GrantStore::Platform::standard() {
    Platform platform;
    platform.makeBookmark = [](const FileUrl& folder) { return platform::FolderBookmark::make(folder); };
    platform.resolveBookmark = [](const std::string& bookmark) { return platform::FolderBookmark::resolve(bookmark); };
    platform.renewBookmark = [](const std::string& bookmark) {
        platform::FolderBookmark::Renewed renewed = platform::FolderBookmark::renew(bookmark);
        return Platform::Renewed{std::move(renewed.url), std::move(renewed.bookmark)};
    };
    platform.startAccessing = [](const FileUrl&) { return true; };
    platform.stopAccessing = [](const FileUrl&) {};
    platform.readFile = [](const std::string& path) { return StateFile::read(path); };
    return platform;
}

GrantStore::GrantStore(FileUrl storageURL, LogSink log, Platform platform)
    : storageURL_(std::move(storageURL)), log_(std::move(log)), platform_(std::move(platform)) {
    load();
}

void GrantStore::load() {
    StateFileLock lock(storageURL_.path(), StateFileLock::Mode::shared);
    read();
    publish();
}

std::vector<Grant> GrantStore::listed() const {
    std::lock_guard lock(listed_->mutex);
    return listed_->grants;
}

void GrantStore::publish() {
    std::lock_guard lock(listed_->mutex);
    listed_->grants = storedGrants_;
}

void GrantStore::read() {
    const std::string& path = storageURL_.path();
    stamp_ = StateFileStamp::of(path);
    std::string text;
    try {
        text = platform_.readFile ? platform_.readFile(path) : StateFile::read(path);
    } catch (const FsError& error) {
        if (error.isPosix(ENOENT) || error.isPosix(ENOTDIR)) return;
        // Only contents that do not decode are damage; this read may work next time.
        unreadFile_ = error;
        if (log_) {
            log_("Tessik: the grants file " + path + " could not be read (" + error.description() +
                 "); it was left in place and is not saved over until it can be read");
        }
        return;
    }
    std::string problem;
    try {
        storedGrants_ = decodeGrants(text);
        return;
    } catch (const std::exception& error) {
        problem = error.what();
    }
    storedGrants_.clear();
    if (auto linked = DamagedFile::keptBehindLink(path)) {
        // The link and the file it leads to are the user's: neither is moved
        // nor written over, as for a file that could not be read.
        unreadFile_ = *linked;
        if (log_) {
            log_("Tessik: the grants file " + path + " is a link to a file that does not hold grants (" + problem +
                 "); the link and its file were left as they are and are not saved over in this run");
        }
        return;
    }
    std::string line = "Tessik: the grants file " + path + " could not be read (" + problem + ")";
    try {
        std::string aside = DamagedFile::setAside(path, Date::now());
        line += "; it was kept as " + aside + " and the store starts empty";
    } catch (const FsError& error) {
        damagedFilePending_ = true;
        line += "; it could not be moved aside (" + error.description() + ") and will not be overwritten";
    }
    if (log_) log_(line);
}

GrantStore::Change GrantStore::beginChange() {
    Change change;
    try {
        change.lock.emplace(storageURL_.path(), StateFileLock::Mode::exclusive);
    } catch (const FsError& error) {
        change.lockFailure = error;
        return change;
    }
    // Writers replace the file whole, so only a file that is there and is not
    // the one last seen was written by someone else.
    const auto now = StateFileStamp::of(storageURL_.path());
    if (now && now != stamp_) {
        storedGrants_.clear();
        unreadFile_.reset();
        damagedFilePending_ = false;
        read();
        publish();
    }
    return change;
}

void GrantStore::save() { write(beginChange()); }

void GrantStore::write(const Change& change) {
    std::string data = encodeGrants(storedGrants_);
    const std::string& path = storageURL_.path();
    try {
        if (unreadFile_) throw *unreadFile_;
        if (!change.lock) throw *change.lockFailure;
        if (damagedFilePending_) {
            std::string aside = DamagedFile::setAside(path, Date::now());
            damagedFilePending_ = false;
            if (log_) log_("Tessik: the damaged grants file " + path + " was kept as " + aside);
        }
        createDirectories(storageURL_.deletingLastPathComponent().path(), 0700);
        if (platform_.writeFile)
            platform_.writeFile(path, data);
        else
            StateFile::write(path, data, 0600);
    } catch (const FsError& error) {
        throw NotSaved(error);
    }
    stamp_ = StateFileStamp::of(path);
}

Grant GrantStore::grant(const FileUrl& picked) { return grant(look(picked, storedGrants_)); }

GrantStore::Pick GrantStore::look(const FileUrl& picked, const std::vector<Grant>& known) const {
    Pick pick;
    // Kept clean (".", ".." and repeated "/" resolved by the text, no link
    // followed), so selection, access and summaries all name one path.
    pick.folder = picked.standardized();
    const std::string& target = pick.folder.path();
    for (const Grant& stored : known) {
        if (FileUrl::fromPath(stored.path).standardized().path() != target) continue;
        pick.stored = stored.id;
        pick.storedResolves = bookmarkResolves(stored);
        break;
    }
    // Such a path could never be written to the file, and a grant that stays in
    // the list unsaved would make every later save fail.
    if (!pick.storedResolves && !Text::isValidUtf8(target)) throw FsError::posix(EILSEQ, target);
    if (!pick.storedResolves) pick.bookmark = platform_.makeBookmark(pick.folder);
    return pick;
}

Grant GrantStore::grant(const Pick& pick) {
    const Change change = beginChange();
    const std::string& target = pick.folder.path();
    for (size_t i = 0; i < storedGrants_.size(); ++i) {
        if (FileUrl::fromPath(storedGrants_[i].path).standardized().path() != target) continue;
        // The grant the look found, its record still finding its folder; or
        // one stored for this path since, which is taken as it is.
        if (pick.storedResolves || pick.stored != storedGrants_[i].id) return storedGrants_[i];
        // The folder at that path is not the one once granted (it was deleted and
        // made again, or replaced): the user has just picked it, so the grant
        // keeps its identity and records this folder from now on. Otherwise
        // "Grant again" could never reconnect a realm whose folder came back.
        changeAndWrite(change, [&](std::vector<Grant>& grants) { grants[i].bookmark = pick.bookmark; });
        return storedGrants_[i];
    }
    // The grant the look found went meanwhile, its record unchecked against
    // this folder: the folder is recorded as it was looked at.
    std::string bookmark = pick.storedResolves ? platform_.makeBookmark(pick.folder) : pick.bookmark;
    if (!Text::isValidUtf8(target)) throw FsError::posix(EILSEQ, target);
    Grant created;
    created.bookmark = std::move(bookmark);
    created.id = Uuid::random();
    created.path = target;
    created.dateGranted = Date::now();
    changeAndWrite(change, [&](std::vector<Grant>& grants) { grants.push_back(created); });
    return created;
}

bool GrantStore::bookmarkResolves(const Grant& grant) const {
    try {
        platform_.resolveBookmark(grant.bookmark);
        return true;
    } catch (const FsError& error) {
        // Not recorded afresh over a folder that could not be looked at: that
        // says nothing of whether it is the granted one.
        return platform::FolderBookmark::isNoVerdict(error);
    } catch (...) {
        return false;
    }
}

void GrantStore::changeAndWrite(const Change& change, const std::function<void(std::vector<Grant>&)>& edit) {
    std::vector<Grant> before = storedGrants_;
    edit(storedGrants_);
    try {
        write(change);
    } catch (...) {
        // A change that was not saved would be undone by the next start, or
        // saved later by another change that knew nothing of it.
        storedGrants_ = std::move(before);
        throw;
    }
    publish();
}

void GrantStore::revoke(const Uuid& id) {
    changeAndWrite(beginChange(),
                   [&](std::vector<Grant>& grants) { std::erase_if(grants, [&](const Grant& g) { return g.id == id; }); });
}

void GrantStore::replace(const Uuid& replaced, const Uuid& replacement) {
    // The places are looked for in the list as the file now holds it.
    const Change change = beginChange();
    changeAndWrite(change, [&](std::vector<Grant>& grants) {
        auto indexOf = [&](const Uuid& id) -> size_t {
            return size_t(std::find_if(grants.begin(), grants.end(), [&](const Grant& g) { return g.id == id; }) -
                          grants.begin());
        };
        const size_t place = indexOf(replaced);
        const size_t moving = indexOf(replacement);
        const size_t count = grants.size();
        if (replaced == replacement || place == count || moving == count) {
            std::erase_if(grants, [&](const Grant& g) { return g.id == replaced; });
            return;
        }
        std::vector<Grant> reordered;
        reordered.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (i == place)
                reordered.push_back(grants[moving]);
            else if (grants[i].id != replaced && grants[i].id != replacement)
                reordered.push_back(grants[i]);
        }
        grants = std::move(reordered);
    });
}

Grant GrantStore::refresh(const Grant& grant) { return recordRenewal(grant, renewal(grant)); }

GrantStore::Platform::Renewed GrantStore::renewal(const Grant& grant) const {
    return platform_.renewBookmark(grant.bookmark);
}

Grant GrantStore::recordRenewal(const Grant& grant, Platform::Renewed found) {
    const Change change = beginChange();
    const FileUrl resolved = found.url;
    bool started = platform_.startAccessing ? platform_.startAccessing(resolved) : false;
    auto stop = [&] {
        if (started && platform_.stopAccessing) platform_.stopAccessing(resolved);
        started = false;
    };
    Grant renewed = grant;
    renewed.bookmark = std::move(found.bookmark);
    try {
        changeAndWrite(change, [&](std::vector<Grant>& grants) {
            auto it = std::find_if(grants.begin(), grants.end(), [&](const Grant& g) { return g.id == grant.id; });
            if (it != grants.end())
                *it = renewed;
            else
                grants.push_back(renewed);
        });
    } catch (...) {
        stop();
        throw;
    }
    stop();
    return renewed;
}

std::vector<Grant> GrantStore::grantsCoveringPath(std::string_view path) const {
    std::vector<Grant> covering;
    for (const auto& grant : storedGrants_) {
        std::string_view base = coveringBase(grant.path);
        bool covers = path == base || (path.size() > base.size() && path.substr(0, base.size()) == base &&
                                       path[base.size()] == '/');
        if (covers) covering.push_back(grant);
    }
    return covering;
}

std::optional<Grant> GrantStore::grantCovering(const FileUrl& url) const { return covering(storedGrants_, url); }

std::optional<Grant> GrantStore::covering(const std::vector<Grant>& grants, const FileUrl& url) {
    const Grant* best = nullptr;
    const std::string& path = url.path();
    for (const auto& grant : grants) {
        std::string_view base = coveringBase(grant.path);
        const bool covers = path == base || (path.size() > base.size() && std::string_view(path).substr(0, base.size()) == base &&
                                             path[base.size()] == '/');
        if (covers && (!best || grant.path.size() > best->path.size())) best = &grant;
    }
    if (!best) return std::nullopt;
    return *best;
}

platform::GrantedFolder GrantStore::grantedFolderOf(const Grant& grant) {
    return platform::GrantedFolder{
        FileUrl::fromPath(grant.path, true).standardized(),
        platform::FolderBookmark::identity(grant.bookmark).value_or(platform::GrantedIdentity::none())};
}

std::shared_ptr<ScopedAccess> GrantStore::access(const FileUrl& url) const {
    auto grant = grantCovering(url);
    if (!grant) return nullptr;
    return access(*grant);
}

std::shared_ptr<ScopedAccess> GrantStore::access(const Grant& grant) const {
    FileUrl resolved;
    try {
        resolved = platform_.resolveBookmark(grant.bookmark);
    } catch (const FsError& error) {
        // A folder that could not be looked at is not a folder gone: the access
        // is given, and what acts through it holds the folder, checked, and
        // names what stops it.
        auto recorded = platform::FolderBookmark::isNoVerdict(error)
                            ? platform::FolderBookmark::recordedFolder(grant.bookmark)
                            : std::nullopt;
        if (!recorded) return nullptr;
        resolved = *recorded;
    } catch (...) {
        return nullptr;
    }
    bool started = platform_.startAccessing ? platform_.startAccessing(resolved) : false;
    return std::make_shared<ScopedAccess>(resolved, started, platform_.stopAccessing,
                                          platform::FolderBookmark::identity(grant.bookmark));
}

std::shared_ptr<ScopedAccess> GrantStore::recordedAccess(const Grant& grant) const {
    std::optional<FileUrl> recorded = platform::FolderBookmark::recordedFolder(grant.bookmark);
    if (!recorded) return nullptr;
    bool started = platform_.startAccessing ? platform_.startAccessing(*recorded) : false;
    return std::make_shared<ScopedAccess>(*recorded, started, platform_.stopAccessing,
                                          platform::FolderBookmark::identity(grant.bookmark));
}

std::optional<platform::GrantedIdentity> GrantStore::grantedIdentity(const FileUrl& url) const {
    auto grant = grantCovering(url);
    if (!grant) return std::nullopt;
    return platform::FolderBookmark::identity(grant->bookmark);
}

std::optional<platform::GrantedFolder> GrantStore::grantedFolder(const FileUrl& url) const {
    auto grant = grantCovering(url);
    if (!grant) return std::nullopt;
    return grantedFolderOf(*grant);
}

}  // namespace tessik
