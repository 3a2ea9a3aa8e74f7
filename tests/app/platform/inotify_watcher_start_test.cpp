#include <gtest/gtest.h>

#include "foundation/file_url.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "support/app/fake_platform.h"
#include "support/full_descriptor_table.h"
#include "support/manual_queues.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

std::optional<tessik::platform::GrantedIdentity> grantedIdentity(const std::string& folder) {
    using namespace tessik::platform;
    return FolderBookmark::identity(FolderBookmark::make(tessik::FileUrl::fromPath(folder, true)));
}

// A stand-guard realm that cannot be watched at all (no inotify to be had)
// falls back to the daily schedule; the watcher, which finds it out on its own
// thread, stops and says why once, and only in the log.
TEST(InotifyRealmWatcherFactory, AWatcherThatCannotStartStopsAndLogsOneLine) {
    if (!tessik::test::FullDescriptorTable::possible())
        GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    tessik::test::TempDir dir;
    const std::string realm = dir.makeDir("realm");
    auto log = std::make_shared<RecordingSystemLog>();
    auto gui = std::make_shared<tessik::test::ManualOwner>();
    InotifyRealmWatcherFactory factory({}, log, gui);
    auto watcher = factory.makeWatcher(realm, grantedIdentity(realm), 90, [] {});
    bool full = false;
    {
        tessik::test::FullDescriptorTable table;
        full = table.full();
        watcher->start();
        EXPECT_TRUE(gui->runUntil([&] { return !watcher->isRunning(); }));
    }
    ASSERT_TRUE(full);
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_FALSE(watcher->isWatching());
    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Tessik: ", 0), 0u);
    EXPECT_NE(lines[0].find(realm), std::string::npos);
}

// Started before the realm's folder is there (its drive plugged in later):
// the watcher runs, waits, says when the folder comes and goes, and guards it
// while it is there. Nothing of that is a fault for the log.
TEST(InotifyRealmWatcherFactory, ARealmMissingAtTheStartIsWatchedOnceItComes) {
    tessik::test::TempDir dir;
    const std::string realm = dir / "realm";
    auto log = std::make_shared<RecordingSystemLog>();
    auto gui = std::make_shared<tessik::test::ManualOwner>();
    InotifyRealmWatcherFactory factory({}, log, gui);
    int settled = 0, told = 0;
    auto watcher = factory.makeWatcher(realm, std::nullopt, 0.05, [&] { ++settled; });
    watcher->setOnPresenceChanged([&] { ++told; });
    watcher->start();
    EXPECT_TRUE(watcher->isRunning());
    EXPECT_FALSE(watcher->isWatching());

    dir.makeDir("realm");
    ASSERT_TRUE(gui->runUntil([&] { return told == 1; }));
    EXPECT_TRUE(watcher->isWatching());
    dir.writeFile("realm/new.txt", "x");
    EXPECT_TRUE(gui->runUntil([&] { return settled > 0; }));

    tessik::test::removeTree(realm);
    ASSERT_TRUE(gui->runUntil([&] { return told == 2; }));
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_TRUE(watcher->isRunning());
    EXPECT_TRUE(log->lines().empty());
}

// A moment with no descriptor left while a change arrives is no other folder
// at the realm's place: the change still settles, and the realm stays
// guarded afterwards.
TEST(InotifyRealmWatcherFactory, NoDescriptorLeftForAMomentKeepsTheRealmGuarded) {
    if (!tessik::test::FullDescriptorTable::possible())
        GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    tessik::test::TempDir dir;
    const std::string realm = dir.makeDir("realm/a");
    auto log = std::make_shared<RecordingSystemLog>();
    auto gui = std::make_shared<tessik::test::ManualOwner>();
    InotifyRealmWatcherFactory factory({}, log, gui);
    int settled = 0;
    auto watcher = factory.makeWatcher(dir / "realm", grantedIdentity(dir / "realm"), 0.05, [&] { ++settled; });
    watcher->start();
    ASSERT_TRUE(gui->runUntil([&] { return watcher->isWatching(); }));

    bool full = false, settledMeanwhile = false;
    {
        tessik::test::FullDescriptorTable table;
        full = table.full();
        dir.makeDir("realm/a/new");
        settledMeanwhile = gui->runUntil([&] { return settled > 0; });
    }
    ASSERT_TRUE(full);
    EXPECT_TRUE(settledMeanwhile);
    ASSERT_TRUE(gui->runUntil([&] { return watcher->isWatching(); }));
    const int before = settled;
    dir.writeFile("realm/a/new/file.txt", "x");
    EXPECT_TRUE(gui->runUntil([&] { return settled > before; }));
    EXPECT_TRUE(log->lines().empty());
}

}  // namespace
}  // namespace varneth::test
