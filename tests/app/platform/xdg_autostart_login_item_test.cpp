/*
 * Tests a login item that registers the program to start at login by writing a desktop entry into
 * an autostart folder. The static helpers are checked as pure functions: the entry text, the
 * quoting of the program path for Exec, the reading of an existing entry and the choice of folder
 * from the environment. The instance tests then drive a real item inside a temporary directory.
 * They register, read back, overwrite a switched-off entry and remove it. Every failure is
 * expected as a returned message, and nullopt means success.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/xdg_autostart_login_item.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

// Reads raw bytes so the comparison with entryContents is exact. A file that cannot be opened
// yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a symbolic link counts as present even when its target is gone; a false result
// means nothing at all sits at the path.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(XdgAutostartLoginItem, TheEntryStartsTheProgramSayingItIsAStartAtLogin) {
    // The expected text is the whole file byte for byte, with every line, the last included,
    // ending in a newline.
    EXPECT_EQ(XdgAutostartLoginItem::entryContents("/usr/bin/varneth"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Varneth\n"
              "Icon=varneth\n"
              "Exec=/usr/bin/varneth --at-login\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(XdgAutostartLoginItem, ExecArgumentsAreQuotedThenEscapedAsAString) {
    struct Case {
        const char* argument;
        const char* expected;
    };
    // Two layers of escaping. A path holding a space or a shell-special character is first wrapped
    // in double quotes, with a backslash before each dollar, double quote, backquote and
    // backslash. The result is then escaped as a string, which doubles every backslash and writes
    // newline and tab as backslash-n and backslash-t. For /opt/a$b/varneth the quoting puts one
    // backslash before the dollar, and the string step makes it two. A percent sign is doubled
    // without quoting.
    const Case cases[] = {
        {"/usr/bin/varneth", "/usr/bin/varneth"},
        {"/opt/My Apps/varneth", "\"/opt/My Apps/varneth\""},
        {"/opt/100%/varneth", "/opt/100%%/varneth"},
        {"/opt/a$b/varneth", "\"/opt/a\\\\$b/varneth\""},
        {"/opt/say \"hi\"/varneth", "\"/opt/say \\\\\"hi\\\\\"/varneth\""},
        {"/opt/back\\slash/varneth", "\"/opt/back\\\\\\\\slash/varneth\""},
        {"/opt/`x`/varneth", "\"/opt/\\\\`x\\\\`/varneth\""},
        {"/opt/it's/varneth", "\"/opt/it's/varneth\""},
        {"/opt/a;b&c|d/varneth", "\"/opt/a;b&c|d/varneth\""},
        {"/opt/two\nlines/varneth", "\"/opt/two\\nlines/varneth\""},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
        {"/opt/café/varneth", "/opt/café/varneth"},
    };
    for (const Case& c : cases) EXPECT_EQ(XdgAutostartLoginItem::execArgument(c.argument), c.expected) << c.argument;
}

TEST(XdgAutostartLoginItem, EnabledMeansPresentAndNeitherHiddenNorSwitchedOff) {
    struct Case {
        const char* name;
        const char* contents;
        bool enabled;
    };
    // Only keys inside the [Desktop Entry] group count, so a Hidden line in another group, a
    // commented line or a localised Hidden[de] key leaves the entry on. Spaces around the equals
    // sign and a CRLF ending are tolerated. Text with no main group, the empty string included, is
    // never enabled.
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=/v\nX-GNOME-Autostart-enabled=true\n", true},
        {"hidden", "[Desktop Entry]\nExec=/v\nHidden=true\n", false},
        {"hidden with spaces", "[Desktop Entry]\nExec=/v\nHidden = true\r\n", false},
        {"not hidden", "[Desktop Entry]\nExec=/v\nHidden=false\n", true},
        {"switched off", "[Desktop Entry]\nExec=/v\nX-GNOME-Autostart-enabled=false\n", false},
        {"off in another group only", "[Desktop Entry]\nExec=/v\n[Desktop Action x]\nHidden=true\n", true},
        {"commented out", "[Desktop Entry]\n# Hidden=true\nExec=/v\n", true},
        {"localised key is another key", "[Desktop Entry]\nHidden[de]=true\nExec=/v\n", true},
        {"no main group", "Exec=/v\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::isEnabledEntry(c.contents), c.enabled) << c.name;
}

TEST(XdgAutostartLoginItem, TheEntryLivesInTheConfigHomesAutostartFolder) {
    tessik::test::TempDir dir;
    {
        // A trailing slash on XDG_CONFIG_HOME does not produce a doubled slash in the result.
        tessik::test::ScopedEnv config("XDG_CONFIG_HOME", dir.path() + "/config/");
        EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(), dir.path() + "/config/autostart/varneth.desktop");
    }
    // An empty or relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME/.config.
    for (const char* ignored : {"", "relative/config"}) {
        tessik::test::ScopedEnv config("XDG_CONFIG_HOME", ignored);
        tessik::test::ScopedEnv home("HOME", dir.path() + "/home");
        EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(), dir.path() + "/home/.config/autostart/varneth.desktop");
    }
    EXPECT_FALSE(XdgAutostartLoginItem::currentProgram().empty());
    EXPECT_EQ(XdgAutostartLoginItem::currentProgram().front(), '/');
}

TEST(XdgAutostartLoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    tessik::test::TempDir dir;
    const std::string entry = dir.path() + "/config/autostart/varneth.desktop";
    // The program path contains a space, so the written Exec line must carry the quoted form.
    XdgAutostartLoginItem item(entry, "/opt/My Apps/varneth");
    EXPECT_FALSE(item.isEnabled());

    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(readFile(entry), XdgAutostartLoginItem::entryContents("/opt/My Apps/varneth"));
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    // The entry is readable by all but writable only by its owner. The config folder created on
    // the way is private to the owner.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat((dir.path() + "/config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // What a desktop session's own checker makes of it.
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        std::string command = "/usr/bin/desktop-file-validate '" + entry + "'";
        int status = std::system(command.c_str());
        // Passes only when the validator exits normally with status zero; a signal or a nonzero
        // exit fails.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A user who switched it off in the session's settings sees it off.
    dir.writeFile("config/autostart/varneth.desktop", "[Desktop Entry]\nExec=/v\nHidden=true\n");
    // isEnabled reflects the file as it is now, not what the item last wrote.
    EXPECT_FALSE(item.isEnabled());
    // Registering again switches it back on.
    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    // registerLoginItem overwrites the hidden entry rather than leaving it in place.
    EXPECT_TRUE(item.isEnabled());

    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
    EXPECT_FALSE(exists(entry));
    EXPECT_FALSE(item.isEnabled());
    // Already gone: nothing to do, no failure.
    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
}

// A file where the autostart folder should be makes registration report "Not a directory" with
// that folder's path. Unregistering treats the unreachable entry as already absent.
TEST(XdgAutostartLoginItem, AFolderThatIsAFileOrAnEntryThatIsAFolderIsReportedNeverThrown) {
    tessik::test::TempDir dir;
    dir.writeFile("config/autostart", "not a folder");
    XdgAutostartLoginItem blocked(dir.path() + "/config/autostart/varneth.desktop", "/usr/bin/varneth");
    EXPECT_FALSE(blocked.isEnabled());
    EXPECT_EQ(blocked.registerLoginItem(), "Not a directory: " + dir.path() + "/config/autostart");
    EXPECT_EQ(blocked.unregisterLoginItem(), std::nullopt);

    // A folder at the entry path makes both registering and unregistering fail, and the removal
    // message names the path.
    dir.makeDir("other/autostart/varneth.desktop");
    XdgAutostartLoginItem folder(dir.path() + "/other/autostart/varneth.desktop", "/usr/bin/varneth");
    EXPECT_FALSE(folder.isEnabled());
    EXPECT_TRUE(folder.registerLoginItem());
    auto failure = folder.unregisterLoginItem();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find(dir.path() + "/other/autostart/varneth.desktop"), std::string::npos) << *failure;

    XdgAutostartLoginItem homeless("", "/usr/bin/varneth");
    EXPECT_FALSE(homeless.isEnabled());
    EXPECT_TRUE(homeless.registerLoginItem());

    // A program path the item will not put in an Exec line fails registration, and no entry file
    // appears.
    XdgAutostartLoginItem badName(dir.path() + "/third/varneth.desktop", "/opt/\xff/varneth");
    EXPECT_TRUE(badName.registerLoginItem());
    EXPECT_FALSE(exists(dir.path() + "/third/varneth.desktop"));
}

}  // namespace
}  // namespace varneth::test
