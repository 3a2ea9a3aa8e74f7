/*
 * Checks how FileKind sorts an item into a kind from its name, a folder flag and a screenshot
 * flag, and how kinds map to and from their raw string values. One table runs every extension
 * through classify, then the rules around the table: letter case, dots, folders and the screenshot
 * flag. The second test fixes the number, order and spelling of the raw values, so any change to
 * the enumeration shows up here.
 */
#include <gtest/gtest.h>

#include "scan/file_kind.h"

using tessik::FileKind;

TEST(FileKind, ClassificationTable) {
    // Each row gives the item name, the folder flag, the screenshot flag and the expected kind.
    // The rows show that extensions are compared without regard to case and are matched whole, not
    // by prefix: "a.flatpakre" and "a.flatpakrefs" are other. Only the text after the last dot
    // counts, so "backup.tar.gz" is an archive and "a.exe.part" is other. A trailing space or an
    // empty extension gives other, while ".png" is still an image. A folder is folder unless its
    // name ends in ".app", and the screenshot flag beats both the name and the folder flag.
    struct Case { const char* name; bool dir; bool shot; FileKind::Value kind; } cases[] = {
        // every extension of the table, in mixed case where it matters
        {"a.png", false, false, FileKind::image}, {"a.jpg", false, false, FileKind::image},
        {"a.jpeg", false, false, FileKind::image}, {"a.gif", false, false, FileKind::image},
        {"a.bmp", false, false, FileKind::image}, {"a.tiff", false, false, FileKind::image},
        {"a.heic", false, false, FileKind::image}, {"a.webp", false, false, FileKind::image},
        {"a.mov", false, false, FileKind::video}, {"a.mp4", false, false, FileKind::video},
        {"a.avi", false, false, FileKind::video}, {"a.mkv", false, false, FileKind::video},
        {"a.flv", false, false, FileKind::video}, {"a.wmv", false, false, FileKind::video},
        {"a.m4v", false, false, FileKind::video}, {"a.webm", false, false, FileKind::video},
        {"a.mp3", false, false, FileKind::audio}, {"a.wav", false, false, FileKind::audio},
        {"a.aac", false, false, FileKind::audio}, {"a.flac", false, false, FileKind::audio},
        {"a.m4a", false, false, FileKind::audio}, {"a.wma", false, false, FileKind::audio},
        {"a.ogg", false, false, FileKind::audio}, {"a.aiff", false, false, FileKind::audio},
        {"a.pdf", false, false, FileKind::pdf},
        {"a.zip", false, false, FileKind::archive}, {"a.gz", false, false, FileKind::archive},
        {"a.tar", false, false, FileKind::archive}, {"a.7z", false, false, FileKind::archive},
        {"a.rar", false, false, FileKind::archive}, {"a.bz2", false, false, FileKind::archive},
        {"a.tgz", false, false, FileKind::archive},
        {"a.dmg", false, false, FileKind::installer}, {"a.pkg", false, false, FileKind::installer},
        {"a.exe", false, false, FileKind::installer}, {"a.msi", false, false, FileKind::installer},
        {"a.deb", false, false, FileKind::installer}, {"a.rpm", false, false, FileKind::installer},
        {"a.appimage", false, false, FileKind::installer}, {"a.run", false, false, FileKind::installer},
        {"a.snap", false, false, FileKind::installer}, {"a.flatpak", false, false, FileKind::installer},
        {"a.flatpakref", false, false, FileKind::installer}, {"a.iso", false, false, FileKind::installer},
        {"Tool-x86_64.AppImage", false, false, FileKind::installer}, {"ubuntu-24.04.ISO", false, false, FileKind::installer},
        {"org.App.FlatpakRef", false, false, FileKind::installer}, {"a.flatpakrefs", false, false, FileKind::other},
        {"a.flatpakre", false, false, FileKind::other}, {"a.appimag", false, false, FileKind::other},
        {"a.txt", false, false, FileKind::document}, {"a.md", false, false, FileKind::document},
        {"a.doc", false, false, FileKind::document}, {"a.docx", false, false, FileKind::document},
        {"a.pages", false, false, FileKind::document}, {"a.xls", false, false, FileKind::document},
        {"a.xlsx", false, false, FileKind::document}, {"a.key", false, false, FileKind::document},
        {"a.ppt", false, false, FileKind::document}, {"a.pptx", false, false, FileKind::document},
        {"Tool.app", false, false, FileKind::application},
        // rules around the table
        {"Photo.JPG", false, false, FileKind::image}, {"photo.tif", false, false, FileKind::other},
        {"Makefile", false, false, FileKind::other}, {"report.", false, false, FileKind::other},
        {".png", false, false, FileKind::image}, {".bashrc", false, false, FileKind::other},
        {"backup.tar.gz", false, false, FileKind::archive}, {"notes.pdf.txt", false, false, FileKind::document},
        {"Editor.APP", true, false, FileKind::application}, {"photos.zip", true, false, FileKind::folder},
        {"x.app", true, false, FileKind::application}, {".app", true, false, FileKind::application},
        {"", false, false, FileKind::other}, {"", true, false, FileKind::folder},
        {"movie.mov", false, true, FileKind::screenshot}, {"Folder", true, true, FileKind::screenshot},
        {"ÉTÉ.PNG", false, false, FileKind::image}, {"a.PnG ", false, false, FileKind::other},
        {"a.exe.part", false, false, FileKind::other},
    };
    // classify returns a FileKind, so the expected Value is wrapped before comparing. The message
    // names the failing row because one loop covers the whole table.
    for (auto& c : cases)
        EXPECT_EQ(FileKind::classify(c.name, c.dir, c.shot), FileKind(c.kind))
            << '"' << c.name << "\" dir=" << c.dir << " shot=" << c.shot;
}

TEST(FileKind, RawValuesAndOrder) {
    const char* names[] = {"screenshot", "image", "video", "audio", "pdf", "archive",
                           "installer", "document", "application", "folder", "other"};
    // There are eleven kinds, and the position of each name in the array must match its position
    // in allCases, so reordering the enumeration fails here.
    ASSERT_EQ(FileKind::allCases().size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(FileKind::allCases()[i].rawValue(), names[i]);
        // Every raw value must parse back to the same kind.
        EXPECT_EQ(FileKind::fromRawValue(names[i]), FileKind::allCases()[i]);
    }
    // Parsing is exact: a different case, a plural, an empty string or a leading space all give an
    // empty result.
    for (const char* bad : {"Image", "images", "", " image", "IMAGE"}) EXPECT_FALSE(FileKind::fromRawValue(bad)) << bad;
}
