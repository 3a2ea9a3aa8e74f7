#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"
#include "foundation/uuid.h"
#include "realms/damaged_file.h"
#include "realms/grant.h"
#include "realms/scoped_access.h"

namespace tessik {

// The one owner of "grants.json" and of the list of grants, and the only way
// to open access to a granted folder. Not for concurrent use, except for the
// members marked as reading only what they are given: those look at a granted
// folder (which may hang on a share that stopped answering) while the caller
// holds no lock, and touch nothing of the store's list.
//
// The file is a compact JSON array of objects with the keys "id" (upper-case
// UUID), "path", "bookmark" (standard Base64) and "dateGranted" (seconds since
// 2001-01-01T00:00:00Z). A file that was read but does not decode gives an
// empty store; it is first moved aside as "grants.json.corrupt-<date>" and
// logged, so that no later save overwrites what the user had. A read that
// fails (EIO, EACCES, EMFILE...) says nothing about the contents: the store
// starts empty, logs it, leaves the file where it is for the next start to
// read, and refuses to save over it in this run. A symbolic link in place of
// the file is written through when it leads to grants; a link to anything
// else counts as a file that could not be read.
class GrantStore {
public:
    // What bookmarks and access mean on this system; tests replace them.
    struct Platform {
        std::function<std::string(const FileUrl& folder)> makeBookmark;  // throws
        std::function<FileUrl(const std::string& bookmark)> resolveBookmark;  // throws
        // The folder a bookmark resolves to and a new bookmark of it, both
        // from one look at the folder, so that what is recorded is what was
        // checked. Throws as resolveBookmark does.
        struct Renewed {
            FileUrl url;
            std::string bookmark;
        };
        std::function<Renewed(const std::string& bookmark)> renewBookmark;
        std::function<bool(const FileUrl& url)> startAccessing;
        std::function<void(const FileUrl& url)> stopAccessing;
        // Reads the grants file; readWholeFile when empty.
        WholeFileReader readFile;
        // Writes the grants file; StateFile::write when empty. Throws.
        std::function<void(const std::string& path, std::string_view data)> writeFile;

        // Our own folder bookmarks; starting access always succeeds and
        // stopping it has nothing to release.
        static Platform standard();
    };

    // What a change throws when its list could not be saved (the lock not
    // taken, the file or its folder not written); the list is then as it was.
    class NotSaved : public FsError {
    public:
        explicit NotSaved(const FsError& error) : FsError(error) {}
    };

    explicit GrantStore(FileUrl storageURL, LogSink log = {}, Platform platform = Platform::standard());

    const FileUrl& storageURL() const { return storageURL_; }
    std::vector<Grant> grants() const { return storedGrants_; }
    // The list as it was last read or changed, from memory, for any thread
    // (also while another thread changes the store): what the window reads
    // of the grants without waiting on a change in progress.
    std::vector<Grant> listed() const;

    // The grant of the picked folder, by its standardised path: the stored
    // one when its standardised path matches (with the folder recorded afresh when the stored record no
    // longer finds it there), else a new one that is saved. Throws on a bookmark or
    // save failure (NotSaved), and the list is then as it was: a grant that
    // was not saved would be gone at the next start, or saved by a later change.
    Grant grant(const FileUrl& folder);
    // Removes every grant with that id and saves. When the save fails the
    // list is as it was and the error is thrown: a realm whose removal was
    // not saved would be back at the next start.
    void revoke(const Uuid& id);
    // The grant `replacement` takes the place in the list of the grant
    // `replaced`, which goes, and the list is saved; a reconnected realm keeps
    // its place. Without `replacement` in the list this is revoke(replaced).
    // When the save fails the list is as it was and the error is thrown.
    void replace(const Uuid& replaced, const Uuid& replacement);
    // Renews a grant's bookmark from the folder its bookmark finds now: the
    // folder is checked and recorded anew in one look, so a folder put in its
    // place meanwhile is never recorded. When the save fails (NotSaved) the
    // list is as it was. Both steps: renewal(), then recordRenewal().
    Grant refresh(const Grant& grant);
    // The folder `grant` records, looked at and recorded anew in one look
    // (throws as refresh() does). Reads only what it is given: for any thread.
    Platform::Renewed renewal(const Grant& grant) const;
    // Records what renewal() found as the grant's bookmark and saves; the
    // folder is not looked at again. Throws NotSaved, and the list is then as it was.
    Grant recordRenewal(const Grant& grant, Platform::Renewed found);

    // What grant() needs to know of the picked folder, read from the disk:
    // which stored grant names its path and whether that grant's record still
    // finds its folder there, and a record of the folder as it stands.
    struct Pick {
        FileUrl folder;  // standardised
        std::optional<Uuid> stored;
        bool storedResolves = false;
        std::string bookmark;
    };
    // Looks at the picked folder against the grants given (the list as it was
    // a moment ago). Throws on a bookmark failure. Reads only what it is
    // given: for any thread.
    Pick look(const FileUrl& picked, const std::vector<Grant>& known) const;
    // grant() from a look made before: nothing of the folder is read again.
    // A grant stored for its path meanwhile is the one given.
    Grant grant(const Pick& pick);
    // An access through the covering grant with the longest path; nothing
    // when no grant covers the URL's path or its bookmark no longer resolves.
    // A folder that cannot be looked at for want of descriptors or memory
    // (EMFILE, ENFILE, ENOMEM), or because access to it is refused (see
    // FolderBookmark::isNoVerdict), is not taken for gone: the access is
    // given, and holding its root meets the same error.
    std::shared_ptr<ScopedAccess> access(const FileUrl& url) const;
    // access() through the grant given. Reads only what it is given: for any thread.
    std::shared_ptr<ScopedAccess> access(const Grant& grant) const;
    // An access through the grant given as it recorded its folder, without
    // looking at the disk: holding its root checks the folder. Nothing for a
    // record that names no folder. Reads only what it is given: for any thread.
    std::shared_ptr<ScopedAccess> recordedAccess(const Grant& grant) const;
    // The folder the grant covering the URL's path (the longest) recorded
    // when it was made or last renewed; nothing when no grant covers it or
    // its record tells none. Reads nothing from the disk. The one source of a
    // grant's identity: access() hands the same to what acts on the folder.
    std::optional<platform::GrantedIdentity> grantedIdentity(const FileUrl& url) const;
    // The folder of the grant covering the URL's path (the longest) and who
    // it is, as recorded; GrantedIdentity::none() when its record tells none.
    // Nothing when no grant covers it. Reads nothing from the disk.
    std::optional<platform::GrantedFolder> grantedFolder(const FileUrl& url) const;
    // Writes the file (folder 0700, file 0600, atomically). Throws NotSaved,
    // also when the file could not be read at load (the error of that read).
    void save();

    // Why the file could not be read at load, when it could not: the store
    // then starts empty and refuses every save in this run.
    const std::optional<FsError>& loadProblem() const { return unreadFile_; }

    std::optional<Grant> grantCovering(const FileUrl& url) const;
    // The grant among `grants` covering the URL's path with the longest path.
    static std::optional<Grant> covering(const std::vector<Grant>& grants, const FileUrl& url);
    // The folder the grant recorded and who it is (GrantedIdentity::none()
    // when its record tells none). Reads nothing from the disk.
    static platform::GrantedFolder grantedFolderOf(const Grant& grant);
    // Every grant that covers the path, in stored order.
    std::vector<Grant> grantsCoveringPath(std::string_view path) const;

private:
    // The start of a change: under the exclusive lock, the list as the file
    // now holds it. A lock that cannot be taken is kept to fail the write.
    struct Change {
        std::optional<StateFileLock> lock;
        std::optional<FsError> lockFailure;
    };
    Change beginChange();
    void write(const Change& change);
    // Edits the list and writes it; when the write fails, the list is put back and the error rethrown.
    void changeAndWrite(const Change& change, const std::function<void(std::vector<Grant>&)>& edit);
    bool bookmarkResolves(const Grant& grant) const;
    void load();
    void read();

    // Publishes storedGrants_ to listed(); after every change of it.
    void publish();

    FileUrl storageURL_;
    LogSink log_;
    Platform platform_;
    std::vector<Grant> storedGrants_;
    // A copy of storedGrants_ under a lock held only to copy it.
    struct Listed {
        std::mutex mutex;
        std::vector<Grant> grants;
    };
    std::shared_ptr<Listed> listed_ = std::make_shared<Listed>();
    // A damaged file that could not be moved aside yet: saving must try again
    // first and must not overwrite it.
    bool damagedFilePending_ = false;
    // The file could not be read at load: it is never saved over in this run.
    std::optional<FsError> unreadFile_;
    // The file as this store last read or wrote it.
    std::optional<StateFileStamp> stamp_;
};

}  // namespace tessik
