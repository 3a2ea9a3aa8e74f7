#pragma once

#include <functional>

#include "foundation/file_url.h"

namespace tessik {

// A held access to a granted folder. It ends when the object is destroyed
// (the last shared owner lets go), and only then; there is no other way to end it.
class ScopedAccess {
public:
    using StopFunction = std::function<void(const FileUrl& url)>;

    ScopedAccess(FileUrl url, bool didStartAccessing, StopFunction stop);
    ~ScopedAccess();
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

    // The granted folder as its bookmark resolves now: pass it to the
    // file-action services as their authorised root.
    const FileUrl& url() const { return url_; }
    bool didStartAccessing() const { return didStartAccessing_; }

private:
    FileUrl url_;
    bool didStartAccessing_;
    StopFunction stop_;
};

}  // namespace tessik
