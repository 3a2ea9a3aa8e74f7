#include <gtest/gtest.h>

#include "foundation/file_url.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "support/app/fake_platform.h"
#include "support/full_descriptor_table.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

std::optional<tessik::platform::GrantedIdentity> grantedIdentity(const std::string& folder) {
    using namespace tessik::platform;
    return FolderBookmark::identity(FolderBookmark::make(tessik::FileUrl::fromPath(folder, true)));
}

// A stand-guard realm that cannot be watched at all (no inotify to be had)
// falls back to the daily schedule; the watcher says why once, and only in
// the log.
TEST(InotifyRealmWatcherFactory, AWatcherThatCannotStartStaysStoppedAndLogsOneLine) {
    if (!tessik::test::FullDescriptorTable::possible())
        GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    tessik::test::TempDir dir;
    const std::string realm = dir.makeDir("realm");
    auto log = std::make_shared<RecordingSystemLog>();
    InotifyRealmWatcherFactory factory({}, log);
    auto watcher = factory.makeWatcher(realm, grantedIdentity(realm), 90, [] {});
    bool full = false;
    {
        tessik::test::FullDescriptorTable table;
        full = table.full();
        watcher->start();
    }
    ASSERT_TRUE(full);
    EXPECT_FALSE(watcher->isRunning());
    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Tessik: ", 0), 0u);
    EXPECT_NE(lines[0].find(realm), std::string::npos);
}

}  // namespace
}  // namespace varneth::test
