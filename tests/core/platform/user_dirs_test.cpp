/*
 * Tests how UserDirs derives home, data home and application-support folders from HOME and
 * XDG_DATA_HOME, and puts both variables back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/user_dirs.h"

namespace tessik {
namespace {

TEST(UserDirs, DataHomeFollowsTheEnvironment) {
    // HOME is copied, since a later setenv can change what getenv returned.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string savedData = oldData ? oldData : "";

    ::setenv("HOME", "/home/ann/", 1);
    ::setenv("XDG_DATA_HOME", "/data/ann", 1);
    // The trailing slash of HOME is dropped.
    EXPECT_EQ(UserDirs::home(), "/home/ann");
    EXPECT_EQ(UserDirs::dataHome(), "/data/ann");
    EXPECT_EQ(UserDirs::applicationSupportFolder(), "/data/ann/Varneth");
    // A relative data home is ignored, as the XDG rules say.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative XDG_DATA_HOME falls back to HOME + "/.local/share".
    EXPECT_EQ(UserDirs::applicationSupportFolder(), "/home/ann/.local/share/Varneth");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDirs::dataHome(), "/home/ann/.local/share");

    ::setenv("HOME", oldHome.c_str(), 1);
    // A variable that was unset is unset again, not set to empty.
    if (oldData)
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tessik
