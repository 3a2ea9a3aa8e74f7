/*
 * Shared steps for the Trash, stash and organise services that turn a throwing lookup into a fixed
 * answer: a failed existence check returns the caller's fallback, a failed volume-root lookup
 * counts as protected, and a failed journal write joins the run's failures instead of propagating.
 */
#include "actions/detail/service_steps.h"

namespace tessik::ServiceSteps {

bool exists(const FileOperations& operations, const FileUrl& url, bool whenUnknown) {
    try {
        return operations.fileExists(url);
    } catch (...) {
        return whenUnknown;
    }
}

bool isProtected(const FileOperations& operations, const FileUrl& item) {
    try {
        return PathSafety::isProtectedLocation(item, operations.volumeRoot(item));
    } catch (...) {
        return true;
    }
}

void writeJournal(const FileOperations& operations, StashOperation& operation, const FileUrl& folder,
                  std::string_view fileName, const platform::RealmRoot& within) {
    // A run that moved nothing writes no journal.
    if (operation.moved.empty()) return;
    StashJournalFile journal{folder, operation.moved, Date(), operation.createdFolders};
    if (auto error = FileActionErrors::attempt([&] {
            journal.createdAt = operations.now();
            operations.writeJournal(journal, folder, fileName, within);
        }))
        operation.failures.push_back({folder, StashFailure::Reason::couldNotWriteJournal(*error)});
}

}  // namespace tessik::ServiceSteps
