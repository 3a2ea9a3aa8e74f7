/*
 * Classifies an item from its name. A screenshot wins first, then a directory, then a file's last
 * extension, lowercased and looked up among the extension sets. The sets are flattened once, at
 * static initialisation, into pairs of packed integers, so each known extension costs two integer
 * compares. Anything unmatched is other.
 */
#include "scan/file_kind.h"

#include <array>
#include <string>

#include "foundation/text.h"

namespace tessik {

namespace {

struct ExtensionSet {
    FileKind::Value kind;
    std::array<std::string_view, 12> extensions;
};

// Tested in this order; the sets are disjoint.
constexpr ExtensionSet extensionTable[] = {
    {FileKind::image, {"png", "jpg", "jpeg", "gif", "bmp", "tiff", "heic", "webp"}},
    {FileKind::video, {"mov", "mp4", "avi", "mkv", "flv", "wmv", "m4v", "webm"}},
    {FileKind::audio, {"mp3", "wav", "aac", "flac", "m4a", "wma", "ogg", "aiff"}},
    {FileKind::pdf, {"pdf"}},
    {FileKind::archive, {"zip", "gz", "tar", "7z", "rar", "bz2", "tgz"}},
    {FileKind::installer,
     {"dmg", "pkg", "exe", "msi", "deb", "rpm", "appimage", "run", "snap", "flatpak", "flatpakref", "iso"}},
    {FileKind::document, {"txt", "md", "doc", "docx", "pages", "xls", "xlsx", "key", "ppt", "pptx"}},
    {FileKind::application, {"app"}},
};

// Extensions packed into two integers (at most 16 bytes), so a lookup is a
// handful of integer compares rather than a string compare per table entry.
constexpr size_t longestExtension = 16;

struct Packed {
    uint64_t low = 0, high = 0;
    constexpr bool operator==(const Packed&) const = default;
};

constexpr Packed pack(std::string_view ext) {
    Packed v;
    for (size_t i = 0; i < ext.size() && i < longestExtension; ++i)
        (i < 8 ? v.low : v.high) |= uint64_t(uint8_t(ext[i])) << (8 * (i % 8));
    return v;
}

struct PackedExtension {
    Packed packed;
    FileKind::Value kind;
};

const auto packedTable = [] {
    // 55 is the total count of extensions across the sets. The empty slots of each fixed 12-wide
    // array are skipped.
    std::array<PackedExtension, 55> table{};
    size_t n = 0;
    for (const auto& set : extensionTable)
        for (auto ext : set.extensions)
            if (!ext.empty()) table[n++] = {pack(ext), set.kind};
    return table;
}();

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

FileKind FileKind::classify(std::string_view name, bool isDirectory, bool isScreenshot) {
    if (isScreenshot) return screenshot;
    // Directories never reach the extension table: "X.APP" is an application, and any other folder
    // is a folder.
    if (isDirectory) return endsWith(Text::lowercased(name), ".app") ? application : folder;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return other;
    // Only the text after the last dot counts: "a.tar.gz" gives "gz" (archive), ".bashrc" gives
    // "bashrc" (other), and "notes." gives an empty extension (other).
    std::string_view raw = name.substr(dot + 1);
    // No extension in the table is longer than ten letters.
    if (raw.empty() || raw.size() > longestExtension) return other;
    std::string extension = Text::lowercased(raw);
    if (extension.size() > longestExtension) return other;
    Packed packed = pack(extension);
    for (const auto& entry : packedTable)
        if (entry.packed == packed) return entry.kind;
    return other;
}

}  // namespace tessik
