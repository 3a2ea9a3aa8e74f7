#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessik::test {

// A realm and a folder outside it, and the ways another process can swap a
// folder of the realm while a walk runs. The realm holds keep.txt, a/own.txt
// and a/b/real.txt; outside holds secret.txt and b/secret.txt, so anything
// named secret in a result came from outside.
struct FolderSwap {
    enum Kind {
        forLink,         // "a", once the realm's top is listed, becomes a link to outside
        forOtherFolder,  // "a", once the realm's top is listed, is replaced by the outside folder itself
        parentForLink,   // "a", once listed itself, becomes a link to outside while "a/b" waits
        movedAwayForLink,  // "a", once the realm's top is listed, moves out of the realm, a link to it left behind
    };
    struct Case {
        const char* name;
        Kind kind;
    };
    static std::vector<Case> cases() {
        return {{"a folder swapped for a link", forLink},
                {"a folder swapped for another folder", forOtherFolder},
                {"a listed folder swapped for a link", parentForLink},
                {"a folder moved away and a link to it left in its place", movedAwayForLink}};
    }

    TempDir base;
    std::string realm = base.makeDir("realm");
    std::string outside = base.makeDir("outside");
    Kind kind;
    bool done = false;

    explicit FolderSwap(Kind k) : kind(k) {
        base.writeFile("realm/keep.txt", "k");
        base.writeFile("realm/a/own.txt", "o");
        base.writeFile("realm/a/b/real.txt", "r");
        base.writeFile("outside/secret.txt", std::string(70000, 's'));
        base.writeFile("outside/b/secret.txt", std::string(70000, 's'));
    }

    // Call from the listing function, after it has listed `folder`.
    void listed(const std::string& folder) {
        const bool due = kind == parentForLink ? folder == realm + "/a" : folder == realm;
        if (done || !due) return;
        done = true;
        ASSERT_EQ(::rename((realm + "/a").c_str(), (base / "moved-away").c_str()), 0);
        if (kind == forOtherFolder)
            ASSERT_EQ(::rename(outside.c_str(), (realm + "/a").c_str()), 0);
        else if (kind == movedAwayForLink)
            ASSERT_EQ(::symlink((base / "moved-away").c_str(), (realm + "/a").c_str()), 0);
        else
            ASSERT_EQ(::symlink(outside.c_str(), (realm + "/a").c_str()), 0);
    }
};

// A granted folder's path given to something else in one step, as another
// program racing Varneth would do it (renameat2 with RENAME_EXCHANGE): the
// path then holds the replacement, and the folder itself waits beside it as
// "<path>.swapped" (for `nothing`, the path is simply empty).
struct RootSwap {
    enum Kind { linkToFolder, linkToSlash, file, otherFolder, nothing };
    struct Case {
        const char* name;
        Kind kind;
    };
    static std::vector<Case> cases() {
        return {{"a link to a folder outside", linkToFolder},
                {"a link to /", linkToSlash},
                {"a file", file},
                {"another folder", otherFolder},
                {"nothing", nothing}};
    }

    // Puts the replacement of `kind` at `path`; `outside` is the folder a link
    // leads to (or, for `otherFolder`, what is moved in).
    static void swap(const std::string& path, Kind kind, const std::string& outside) {
        const std::string aside = path + ".swapped";
        if (kind == nothing) {
            ASSERT_EQ(::rename(path.c_str(), aside.c_str()), 0);
            return;
        }
        const std::string standIn = path + ".stand-in";
        if (kind == linkToFolder) {
            ASSERT_EQ(::symlink(outside.c_str(), standIn.c_str()), 0);
        }
        if (kind == linkToSlash) {
            ASSERT_EQ(::symlink("/", standIn.c_str()), 0);
        }
        if (kind == file) {
            int fd = ::open(standIn.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        if (kind == otherFolder) {
            ASSERT_EQ(::rename(outside.c_str(), standIn.c_str()), 0);
        }
        ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, path.c_str(), AT_FDCWD, standIn.c_str(), RENAME_EXCHANGE), 0);
        ASSERT_EQ(::rename(standIn.c_str(), aside.c_str()), 0);
    }
};

}  // namespace tessik::test
