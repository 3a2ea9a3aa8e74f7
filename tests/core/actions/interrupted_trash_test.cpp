#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "foundation/atomic_file.h"
#include "platform/freedesktop_trash.h"
#include "trash_fixture.h"

namespace tessik::test {
namespace {

using platform::FreedesktopTrash::finishInterruptedActions;

class InterruptedTrash : public TrashFixture {
protected:
    // Every .trashinfo without its item in files/.
    std::vector<std::string> orphanRecords() const {
        std::vector<std::string> orphans;
        for (const std::string& info : namesIn(homeTrash() + "/info")) {
            const std::string name = info.substr(0, info.size() - std::string(".trashinfo").size());
            if (!lexists(homeTrash() + "/files/" + name)) orphans.push_back(info);
        }
        return orphans;
    }
};

// kill -9 in the middle of Trash batches, as a logout or a crash does: the
// next Trash action leaves no record without its item, and nothing is lost.
TEST_F(InterruptedTrash, AKilledBatchLeavesNoRecordWithoutItsItem) {
    std::mt19937 random(38);
    int total = 0;
    for (int round = 0; round < 8; ++round) {
        const std::string folder = temp.makeDir("home/realm/batch" + std::to_string(round));
        for (int i = 0; i < 300; ++i) temp.writeFile("home/realm/batch" + std::to_string(round) + "/f" + std::to_string(i), "x");
        total += 300;
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0; i < 300; ++i) {
                try {
                    platform::FreedesktopTrash::trashItem(FileUrl::fromPath(folder + "/f" + std::to_string(i)));
                } catch (...) {
                    ::_exit(2);
                }
            }
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    // The next Trash action clears what the killed ones left.
    const std::string last = temp.writeFile("home/realm/last", "x");
    platform::FreedesktopTrash::trashItem(FileUrl::fromPath(last));
    ++total;
    EXPECT_EQ(orphanRecords(), std::vector<std::string>{});
    // Every item is either where it was or in the Trash with its record.
    int left = 0;
    for (int round = 0; round < 8; ++round) left += int(namesIn(realm + "/batch" + std::to_string(round)).size());
    EXPECT_EQ(left + int(namesIn(homeTrash() + "/files").size()), total);
    EXPECT_EQ(namesIn(homeTrash() + "/info").size(), namesIn(homeTrash() + "/files").size());
}

// Only the records a killed action left go: a record another program left
// without its item, a record whose item is there and an action still running
// in a live process are not touched.
TEST_F(InterruptedTrash, OnlyWhatAKilledActionLeftIsRemoved) {
    const std::string kept = temp.writeFile("home/realm/kept", "x");
    const FileUrl trashed = platform::FreedesktopTrash::trashItem(FileUrl::fromPath(kept));
    const std::string info = homeTrash() + "/info/";
    const std::string pathValue = "/home/someone/gone";
    const std::string record = "[Trash Info]\nPath=" + pathValue + "\nDeletionDate=2026-12-15T10:00:00\n";
    writeFileAtomically(info + "foreign.trashinfo", record);        // not ours: no action recorded it
    writeFileAtomically(info + "orphan.trashinfo", record);         // ours, killed before its move
    writeFileAtomically(info + "running.trashinfo", record);        // ours, still running
    writeFileAtomically(info + "replaced.trashinfo", "[Trash Info]\nPath=/other\n");  // made since under the name
    writeFileAtomically(info + "cut.trashinfo", record.substr(0, 17));             // ours, killed while writing it
    writeFileAtomically(homeTrash() + "/.varneth-pending-000000000001", "orphan\n" + record);
    writeFileAtomically(homeTrash() + "/.varneth-pending-000000000002", "kept\n" + record);
    writeFileAtomically(homeTrash() + "/.varneth-pending-000000000003", "replaced\n" + record);
    writeFileAtomically(homeTrash() + "/.varneth-pending-000000000004", "running\n" + record);
    writeFileAtomically(homeTrash() + "/.varneth-pending-000000000005", "cut\n" + record);
    const int held = ::open((homeTrash() + "/.varneth-pending-000000000004").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Held by another open file description, as a live process would hold it.
    finishInterruptedActions(homeTrash());
    EXPECT_FALSE(lexists(info + "orphan.trashinfo"));
    EXPECT_FALSE(lexists(info + "cut.trashinfo"));
    EXPECT_TRUE(lexists(info + "foreign.trashinfo"));
    EXPECT_TRUE(lexists(info + "replaced.trashinfo"));
    EXPECT_TRUE(lexists(info + "running.trashinfo"));
    EXPECT_TRUE(lexists(info + trashed.lastPathComponent() + ".trashinfo"));
    EXPECT_TRUE(lexists(trashed.path()));
    EXPECT_EQ(namesIn(homeTrash()), (std::vector<std::string>{".varneth-pending-000000000004", "files", "info"}));
    ::close(held);
}

}  // namespace
}  // namespace tessik::test
