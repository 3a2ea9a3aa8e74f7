#include <gtest/gtest.h>

#include "foundation/file_url.h"

using tessik::FileUrl;
namespace PathText = tessik::PathText;

TEST(FileUrl, DirectoryMarkAndEquality) {
    // Equality counts the directory mark, while samePath ignores it. The root keeps its slash and
    // is a directory.
    FileUrl a = FileUrl::fromPath("/r/"), b = FileUrl::fromPath("/r");
    EXPECT_EQ(a.path(), "/r");
    EXPECT_TRUE(a.hasDirectoryPath());
    EXPECT_FALSE(b.hasDirectoryPath());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.samePath(b));
    EXPECT_EQ(FileUrl::fromPath("/").path(), "/");
    EXPECT_TRUE(FileUrl::fromPath("/").hasDirectoryPath());
}

TEST(FileUrl, StandardizeIsLexical) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"//a//b//", "/a/b"}, {"/..", "/"}, {"/a/..", "/"},
        {"/a/b/../../..", "/"}, {"/a/.../b", "/a/.../b"},
    };
    // .. is resolved against the text, never the disk, and cannot climb above /. A component of
    // three dots is an ordinary name.
    for (auto& c : cases) EXPECT_EQ(FileUrl::fromPath(c.in).standardized().path(), c.out) << c.in;
}

TEST(FileUrl, ComponentsAndJoining) {
    FileUrl u = FileUrl::fromPath("/home/u/notes.tar.gz");
    EXPECT_EQ(u.lastPathComponent(), "notes.tar.gz");
    EXPECT_EQ(u.pathExtension(), "gz");
    // A leading dot marks a hidden name, not an extension.
    EXPECT_EQ(FileUrl::fromPath("/x/.bashrc").pathExtension(), "");
    EXPECT_EQ(u.deletingLastPathComponent().path(), "/home/u");
    EXPECT_EQ(FileUrl::fromPath("/a").deletingLastPathComponent().path(), "/");
    // An absolute right side never replaces the left.
    EXPECT_EQ(FileUrl::fromPath("/a").appending("/etc").path(), "/a/etc");
    EXPECT_EQ(FileUrl::fromPath("/").appending("etc").path(), "/etc");
}

TEST(FileUrl, AbsoluteStringRoundTrips) {
    // The second argument marks whether the URL is a directory; false gives no trailing slash.
    FileUrl u = FileUrl::fromPath("/tmp/50% off/ä b#?", false);
    std::string s = u.absoluteString();
    // % becomes %25, a space %20, ä its UTF-8 bytes %C3%A4, # %23 and ? %3F, so none of them reads
    // as URL syntax.
    EXPECT_EQ(s, "file:///tmp/50%25%20off/%C3%A4%20b%23%3F");
    EXPECT_EQ(FileUrl::fromAbsoluteString(s), u);
    EXPECT_EQ(FileUrl::fromPath("/d", true).absoluteString(), "file:///d/");
    EXPECT_EQ(FileUrl::fromAbsoluteString("file:///d/"), FileUrl::fromPath("/d", true));
    // Refused: another scheme, a host, a truncated or non-hex escape, an escaped NUL, and an empty
    // path.
    for (const char* bad : {"http://x/y", "file://host/x", "file:///a%2", "file:///a%zz", "file:///a%00b", "file://"})
        EXPECT_FALSE(FileUrl::fromAbsoluteString(bad)) << bad;
}

TEST(PathText, InsideAndRelative) {
    // Containment is by whole components, so /rr/a is not inside /r. A trailing slash on the root
    // is ignored, and a root counts as inside itself with an empty relative path.
    struct Case { const char* path; const char* root; const char* rel; } cases[] = {
        {"/r", "/r", ""}, {"/r/a/b", "/r", "a/b"}, {"/r/a", "/r/", "a"}, {"/rr/a", "/r", nullptr},
        {"/a", "/", "a"}, {"/", "/", ""}, {"/r", "/r/a", nullptr},
    };
    for (auto& c : cases) {
        auto rel = PathText::relativePath(c.path, c.root);
        if (c.rel) {
            ASSERT_TRUE(rel) << c.path << " in " << c.root;
            EXPECT_EQ(*rel, c.rel);
        } else {
            EXPECT_FALSE(rel) << c.path << " in " << c.root;
        }
        EXPECT_EQ(PathText::isInside(c.path, c.root), c.rel != nullptr);
    }
}
