#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/file_url.h"
#include "foundation/unique_fd.h"
#include "platform/beneath.h"

namespace tessik::platform {

// Who a granted folder is: what its grant recorded when the user picked it.
//
// A record names the volume the folder is on (its file system's UUID where the
// system tells one, else its device number), the folder's place on that
// volume, and its inode number and creation time where the file system keeps
// them across mounts; where it keeps no creation time, the inode's generation
// number where it tells one. So the same drive plugged in again, under another
// device number, holds the same folder; another volume mounted at the same
// place does not, whatever its device number and root inode; and a folder
// deleted and made again does not (its inode, creation time or generation
// differs, where the file system keeps them).
//
// A volume known by its device number alone is told from another file system
// later made on the same device by the file system's id, where it tells one,
// and by what its folders keep: a creation time or generation recorded must
// be there again, and the same.
//
// Records made before volumes were recorded have no volume and name the
// device number, inode and creation time: they are checked as they were made,
// a creation time recorded required as on any volume known by its device number.
struct GrantedIdentity {
    // "uuid:<hex>" or "device:<number>" (see VolumeIdentity); empty in a
    // record made before volumes were recorded.
    std::string volume;
    // The folder's path within its volume, "/" for the volume's root; empty
    // without a volume.
    std::string place;
    // Records without a volume: the device number.
    uint64_t device = 0;
    // 0 where the file system makes inode numbers afresh at each mount.
    uint64_t inode = 0;
    // "<seconds>.<nanoseconds>" of its creation; empty where the file system
    // keeps none, or not across mounts. A folder made again where the inode
    // number is reused differs here.
    std::string birth;
    // The inode's generation number (ext2/3/4 draw one for every inode made),
    // recorded with an inode where there is no creation time to tell a folder
    // made again under a reused inode number; nothing where the file system
    // tells none, where the folder could not be read when recorded, and in
    // records made before it was recorded (then it is not compared).
    std::optional<uint32_t> generation;
    // On a volume known by its device number alone, the file system's id as
    // fstatfs tells it (ext4 draws it from the file system's UUID, tmpfs at
    // each mount): a file system made again on the same device, whose root
    // looks like the one granted, differs here. Nothing on a volume known by
    // its UUID, where the file system tells none (all zeros), and in records
    // made before it was recorded; compared only where both have it.
    std::optional<uint64_t> fileSystem;

    // Who the open folder `fd` is, as a grant made now records it. Throws
    // FsError (ENOTDIR for an item that is no folder, EACCES where its
    // volume cannot be told).
    static GrantedIdentity of(int fd);
    // Whether the open folder `fd` is this folder. Never looks at a path.
    // Throws FsError where that cannot be told (no descriptor or memory left
    // to read the mount table, a volume or generation that cannot be asked of
    // a folder that may not be read): it says nothing either way.
    bool verify(int fd) const;
    // verify(), with what cannot be told taken as not this folder.
    bool matches(int fd) const;
    // The open folder `fd` as a grant made now records it, all read once,
    // when it is this folder; nothing when it is not. Throws FsError when
    // what a new record holds cannot be read. What a renewed grant records:
    // exactly the folder that was checked.
    std::optional<GrantedIdentity> renewedFrom(int fd) const;
    // An identity no folder has (no inode is numbered 0): what is held to it
    // never opens.
    static GrantedIdentity none() { return {}; }
    bool operator==(const GrantedIdentity&) const = default;
};

// A granted folder and who it is, as its grant records it.
struct GrantedFolder {
    FileUrl folder;
    GrantedIdentity identity;
};

// The folder standing at a granted path is not the folder that was granted
// (it was swapped for a link to elsewhere, a file or another folder).
class RootChangedError : public PathEscapeError {
public:
    using PathEscapeError::PathEscapeError;
};

// A realm's root as walks, watchers and file actions reach it. A held root
// was opened once and checked on its descriptor to be the granted folder;
// everything below it is reached from that descriptor and never from the
// path again, so swapping the path for a link (to elsewhere, to "/") between
// the check and the work cannot lead anywhere but the granted folder.
//
// A root that is not held (unheld()) opens its path anew at each use, a final
// link followed. That is for tools, benchmarks and tests that name a folder;
// everything done for a granted realm holds its root.
//
// Copies share one descriptor, which closes with the last of them. Safe to
// use from several threads at once.
class RealmRoot {
public:
    RealmRoot() = default;

    // The folder at `url`, not held: each use opens its path again.
    static RealmRoot unheld(FileUrl url) { return RealmRoot(std::move(url)); }

    // Opens the folder at `url` (a final link followed, as the grant followed
    // it) and checks on the open descriptor that it is `granted`; without an
    // identity (a grant whose record tells none) whatever folder stands there
    // is held. Throws RootChangedError when the folder there is not the
    // granted one or is no folder, FsError when nothing can be opened or
    // whether it is the granted one cannot be told.
    static RealmRoot hold(const FileUrl& url, const std::optional<GrantedIdentity>& granted);

    const FileUrl& url() const { return url_; }
    bool isHeld() const { return fd_ != nullptr; }
    // The held descriptor; -1 when not held. Valid while this root lives.
    int fd() const { return fd_ ? fd_->get() : -1; }
    // The folder, open: a new descriptor of the held folder, or the folder at
    // the path now when not held. Throws FsError.
    UniqueFd open() const;
    // A folder at or below the root, by its path, reached from the root
    // without following any link below it. Throws like openFolderBeneath,
    // and PathEscapeError when `folder` is not at or below the root.
    UniqueFd openBelow(const FileUrl& folder) const;

private:
    explicit RealmRoot(FileUrl url) : url_(std::move(url)) {}

    FileUrl url_;
    std::shared_ptr<const UniqueFd> fd_;
};

}  // namespace tessik::platform
