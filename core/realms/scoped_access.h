#pragma once

#include <functional>
#include <optional>

#include "foundation/file_url.h"
#include "platform/realm_root.h"

namespace tessik {

// A held access to a granted folder. It ends when the object is destroyed
// (the last shared owner lets go), and only then; there is no other way to end it.
class ScopedAccess {
public:
    using StopFunction = std::function<void(const FileUrl& url)>;

    // `granted`: who the folder is, as its grant recorded it (the grant
    // store's record); nothing when the grant's record tells none.
    ScopedAccess(FileUrl url, bool didStartAccessing, StopFunction stop,
                 std::optional<platform::GrantedIdentity> granted = std::nullopt);
    ~ScopedAccess();
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

    // The granted folder as its bookmark resolved when access was opened.
    // Work on the folder starts from holdRoot(), never from this path.
    const FileUrl& url() const { return url_; }
    bool didStartAccessing() const { return didStartAccessing_; }
    const std::optional<platform::GrantedIdentity>& granted() const { return granted_; }

    // The granted folder, opened now and checked to be the one granted: what
    // a walk or a file action works from. Throws platform::RootChangedError
    // when another item stands at its path, FsError when nothing does.
    platform::RealmRoot holdRoot() const { return platform::RealmRoot::hold(url_, granted_); }

private:
    FileUrl url_;
    bool didStartAccessing_;
    StopFunction stop_;
    std::optional<platform::GrantedIdentity> granted_;
};

}  // namespace tessik
