/*
 * Checks two things about the core's error types. Each kind listed can be caught through the
 * common Error base, and its what() is not empty. FsError's permission test accepts EACCES and
 * EPERM, including one found on an underlying error, and rejects other codes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "actions/file_operations.h"
#include "actions/stash_journal_file.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "platform/beneath.h"
#include "platform/freedesktop_trash.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_store.h"

namespace tessik {
namespace {

// The application catches the core's failures as one type and shows what() as it stands.
TEST(CoreErrors, EveryKindIsAnErrorThatSaysWhatHappened) {
    // Each lambda throws one kind of error, so the loop below can try every kind through the same
    // catch clause.
    const std::function<void()> throwers[] = {
        [] { throw FsError::posix(EACCES, "/x"); },
        [] { throw Cancelled(); },
        [] { throw SnapshotStoreException(SnapshotStoreError::corruptStore); },
        [] { throw SnapshotDeltaException(SnapshotDeltaError::rootMismatch); },
        [] { throw json::DecodeError("bad"); },
        [] { throw json::EncodeError("bad"); },
        [] { throw platform::TrashError("bad"); },
        [] { throw StashJournalError("bad"); },
        [] { throw ItemChangedError("bad"); },
        [] { throw platform::PathEscapeError("bad"); },
    };
    for (size_t i = 0; i < std::size(throwers); ++i) {
        try {
            throwers[i]();
            // Reached only if a lambda returned without throwing; the index names the kind that
            // failed.
            ADD_FAILURE() << i;
        } catch (const Error& e) {
            // A kind not derived from Error escapes this catch, and gtest then fails the test as
            // an uncaught exception.
            EXPECT_STRNE(e.what(), "") << i;
        }
    }
}

TEST(CoreErrors, PermissionIsRefusedForEaccesAndEpermAlike) {
    // Wraps an FsError in the shared pointer form that the constructor takes as an underlying
    // cause.
    auto under = [](FsError e) { return std::make_shared<const FsError>(std::move(e)); };
    EXPECT_TRUE(FsError::posix(EACCES).isPermissionDenied());
    EXPECT_TRUE(FsError::posix(EPERM).isPermissionDenied());
    // The top code is EIO, but the EPERM cause beneath it still counts, so the check looks through
    // to the underlying error.
    EXPECT_TRUE(FsError(FsError::posixDomain, EIO, "", under(FsError::posix(EPERM))).isPermissionDenied());
    EXPECT_FALSE(FsError::posix(ENOENT).isPermissionDenied());
    EXPECT_FALSE(FsError::posix(EIO).isPermissionDenied());
}

}  // namespace
}  // namespace tessik
