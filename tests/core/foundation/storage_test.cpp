/*
 * Covers the storage helpers: atomic whole-file writes and reads, strict Base64, the JSON writer's
 * fixed output form and the strict JSON reader. The atomic writer is driven through
 * writeFileAtomically and through AtomicFileWriter directly. With AtomicFileWriter, the order of
 * write, commit and destruction decides whether the target changes, and an injected rename
 * function makes commit fail. Read failures surface as FsError carrying the errno and the path.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
#include "support/temp_dir.h"

using namespace tessik;

TEST(AtomicFile, WritesWholeFileWithMode) {
    test::TempDir dir;
    std::string path = dir / "store.json";
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second");
    EXPECT_EQ(readWholeFile(path), "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared; the second write must leave 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailedRenameKeepsOldFileAndLeavesNoTemporary) {
    test::TempDir dir;
    std::string path = dir / "store.json";
    writeFileAtomically(path, "old");
    AtomicFileWriter::Options options;
    // Replaces the rename step with one that fails with EIO, so commit cannot put the new file in
    // place.
    options.renameFunction = [](int, const char*, const char*) {
        errno = EIO;
        return -1;
    };
    {
        // The inner scope destroys the writer before the folder is listed, so whatever it removes
        // on destruction is gone by then.
        AtomicFileWriter writer(path, options);
        writer.write("new contents");
        EXPECT_THROW(writer.commit(), FsError);
    }
    EXPECT_EQ(readWholeFile(path), "old");
    // Counts entries other than . and ..; a leftover temporary file would make it 2.
    int count = 0;
    DIR* d = ::opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (auto* e = ::readdir(d)) count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
    EXPECT_EQ(count, 1);  // only store.json
}

TEST(AtomicFile, DroppedWriterLeavesTargetUntouched) {
    test::TempDir dir;
    std::string path = dir / "f";
    { AtomicFileWriter writer(path); writer.write("partial"); }
    // Written but never committed, the writer must not have created the target at all.
    EXPECT_THROW(readWholeFile(path), FsError);
}

TEST(ReadWholeFile, ErrorsCarryErrnoAndPath) {
    test::TempDir dir;
    try {
        readWholeFile(dir / "missing");
        FAIL();
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(ENOENT));
        EXPECT_EQ(e.path(), dir / "missing");
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
    }
    writeFileAtomically(dir / "big", std::string(100, 'x'));
    // The second argument caps the size read: 100 bytes against a cap of 99 is refused.
    EXPECT_THROW(readWholeFile(dir / "big", 99), FsError);
    // Reading a folder fails too.
    EXPECT_THROW(readWholeFile(dir.path()), FsError);
}

TEST(Base64, RoundTripsAndIsStrict) {
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\0\xff\x10", 3), std::string("hello world!")}) {
        // Lengths 0 through 3 give every padding case, and the 3-byte string holds a NUL and a
        // high byte.
        auto back = Base64::decode(Base64::encode(bytes));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
    // Four input bytes end in two pad characters. In the list below, the last entry is two
    // adjacent literals, which join into one string with padding in its middle, and every entry
    // must be rejected.
    EXPECT_EQ(Base64::encode("foob"), "Zm9vYg==");
    for (const char* bad : {"Zm9vYg=", "Zm9v\nYg==", "Zm9vYh==", "Zm=vYg==", "Zm9vY===", "Zm9v!g==", "Zg=="
                            "Zg=="})
        EXPECT_FALSE(Base64::decode(bad)) << bad;
}

TEST(JsonWriter, HouseForm) {
    json::Writer w;
    w.beginObject();
    w.key("path");
    w.string("/a/b \"q\"\n\x01");
    w.key("n");
    w.int64(-5);
    w.key("d");
    w.number(724291200.0);
    w.key("f");
    w.number(0.1);
    w.key("list");
    w.beginArray();
    w.boolean(true);
    w.null();
    w.beginObject();
    w.endObject();
    w.endArray();
    w.endObject();
    EXPECT_EQ(w.buffer(), R"({"path":"\/a\/b \"q\"\n\u0001","n":-5,"d":724291200,"f":0.1,"list":[true,null,{}]})");
    json::Writer bad;
    // Invalid UTF-8 and non-finite numbers are refused with EncodeError.
    EXPECT_THROW(bad.string("\xff"), json::EncodeError);
    EXPECT_THROW(bad.number(1.0 / 0.0), json::EncodeError);
}

TEST(JsonDom, StrictReading) {
    auto doc = json::parse(R"({"s":"x","i":3,"d":1.5,"b":false,"n":null})");
    EXPECT_EQ(json::getString(doc, "s"), "x");
    EXPECT_EQ(json::getInt64(doc, "i"), 3);
    // An integer member reads as a double as well, but a fractional one does not read as an
    // integer.
    EXPECT_EQ(json::getDouble(doc, "i"), 3.0);
    EXPECT_FALSE(json::getBool(doc, "b"));
    // A null member counts as absent for the optional getters, while a member of the wrong type
    // throws.
    EXPECT_FALSE(json::optionalString(doc, "n"));
    EXPECT_FALSE(json::optionalString(doc, "missing"));
    EXPECT_THROW(json::getString(doc, "missing"), json::DecodeError);
    EXPECT_THROW(json::getString(doc, "i"), json::DecodeError);
    EXPECT_THROW(json::getInt64(doc, "d"), json::DecodeError);
    EXPECT_THROW(json::optionalBool(doc, "s"), json::DecodeError);
    // Rejected: invalid UTF-8 inside a string, and a trailing comma.
    EXPECT_THROW(json::parse("{\"s\":\"\xff\"}"), json::DecodeError);
    EXPECT_THROW(json::parse("{\"s\":1,}"), json::DecodeError);
    // 200000 nested arrays closed inside an object must parse, while the same brackets left
    // unclosed must fail.
    EXPECT_NO_THROW(json::parse("{\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + "}"));
    EXPECT_THROW(json::parse(std::string(200000, '[')), json::DecodeError);
    // A solidus escaped our way reads back as itself.
    EXPECT_EQ(json::getString(json::parse(R"({"p":"\/x"})"), "p"), "/x");
}
