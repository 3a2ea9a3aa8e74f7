#include <gtest/gtest.h>

#include "platform/inotify_realm_watcher_factory.h"
#include "support/app/fake_platform.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

// A stand-guard realm that cannot be watched falls back to the daily
// schedule; the watcher says why once, and only in the log.
TEST(InotifyRealmWatcherFactory, AWatcherThatCannotStartStaysStoppedAndLogsOneLine) {
    tessik::test::TempDir dir;
    auto log = std::make_shared<RecordingSystemLog>();
    InotifyRealmWatcherFactory factory({}, log);
    auto watcher = factory.makeWatcher(dir.path() + "/missing", std::nullopt, 90, [] {});
    watcher->start();
    EXPECT_FALSE(watcher->isRunning());
    auto lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Tessik: ", 0), 0u);
    EXPECT_NE(lines[0].find(dir.path() + "/missing"), std::string::npos);
}

}  // namespace
}  // namespace varneth::test
