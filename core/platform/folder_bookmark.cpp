/*
 * Writes a granted folder's path and GrantedIdentity as line-based bookmark text, and reads that
 * text back. make opens the folder, reads its identity from that descriptor and encodes it in the
 * version-2 form. identity and recordedFolder only parse. resolve and renew parse, open the
 * recorded path once, and check the recorded identity against that descriptor, throwing ESTALE
 * when it is another folder. parse picks the version-1 or version-2 parser by the header line;
 * both reject missing, reordered or extra lines.
 */
#include "platform/folder_bookmark.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "foundation/errors.h"
#include "foundation/unique_fd.h"

namespace tessik::platform {

namespace {

constexpr std::string_view deviceHeader = "tessik-bookmark 1";
constexpr std::string_view volumeHeader = "tessik-bookmark 2";

// Consumes one line even when the prefix does not match, and fails when no newline is left, so
// every line must end in "\n". For example, "inode=12\nbirth=\n" with prefix "inode=" yields "12"
// and leaves "birth=\n".
bool takeLine(std::string_view& text, std::string_view prefix, std::string_view& value) {
    auto end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.substr(0, prefix.size()) != prefix) return false;
    value = line.substr(prefix.size());
    return true;
}

// The whole text must be an unsigned decimal that fits in 64 bits. "12x" fails the end check, "-1"
// fails to parse, and an overflow sets ec.
bool parseNumber(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool allOf(std::string_view text, bool (*allowed)(char)) {
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

constexpr std::string_view deviceVolume = "device:";

// Accepts "uuid:" followed by 1 to 64 characters from 0-9 and a-z. Otherwise the volume must be
// "device:" followed by a decimal number.
bool isVolume(std::string_view volume) {
    constexpr std::string_view uuid = "uuid:";
    if (volume.substr(0, uuid.size()) == uuid) {
        const std::string_view digits = volume.substr(uuid.size());
        return !digits.empty() && digits.size() <= 64 && allOf(digits, isLowerAlnum);
    }
    uint64_t number = 0;
    return volume.starts_with(deviceVolume) && parseNumber(volume.substr(deviceVolume.size()), number);
}

// "<seconds>.<nanoseconds>", nine digits of them.
bool isBirth(std::string_view birth) {
    // One leading "-" is allowed. "1700.123456789" and "-5.000000001" pass; "5.1" fails because
    // the fraction must be exactly nine digits, and ".123456789" fails for lack of seconds.
    if (!birth.empty() && birth.front() == '-') birth.remove_prefix(1);
    const size_t dot = birth.find('.');
    return dot != std::string_view::npos && dot > 0 && allOf(birth.substr(0, dot), isDigit) &&
           birth.size() - dot - 1 == 9 && allOf(birth.substr(dot + 1), isDigit);
}

// An absolute, standardised path without NUL.
std::optional<std::string> decodePath(std::string_view encoded) {
    // Rejects undecodable percent text, relative or empty paths, embedded NUL, and any path that
    // standardize would change. A stored path therefore matches the form make writes.
    auto path = PathText::percentDecode(encoded);
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos ||
        PathText::standardize(*path) != *path)
        return std::nullopt;
    return path;
}

struct Record {
    std::string path;
    GrantedIdentity identity;
};

std::optional<Record> parseDeviceRecord(std::string_view text) {
    std::string_view encoded, device, inode, birth;
    Record record;
    // Version 1 needs exactly these four lines in this order with nothing after them, and numeric
    // device and inode. birth is copied without checking its form.
    if (!takeLine(text, "path=", encoded) || !takeLine(text, "device=", device) || !takeLine(text, "inode=", inode) ||
        !takeLine(text, "birth=", birth) || !text.empty() || !parseNumber(device, record.identity.device) ||
        !parseNumber(inode, record.identity.inode))
        return std::nullopt;
    auto path = decodePath(encoded);
    if (!path) return std::nullopt;
    record.path = std::move(*path);
    record.identity.birth = std::string(birth);
    return record;
}

std::optional<Record> parseVolumeRecord(std::string_view text) {
    std::string_view encoded, volume, place, inode, birth;
    Record record;
    if (!takeLine(text, "path=", encoded) || !takeLine(text, "volume=", volume) || !takeLine(text, "place=", place) ||
        !takeLine(text, "inode=", inode) || !takeLine(text, "birth=", birth) || !isVolume(volume))
        return std::nullopt;
    // An inode is recorded where the file system keeps it, never as 0; a
    // creation time only with it.
    if (!inode.empty() && (!parseNumber(inode, record.identity.inode) || record.identity.inode == 0))
        return std::nullopt;
    // A creation time is accepted only alongside an inode and only in the seconds.nanoseconds
    // form.
    if (!birth.empty() && (inode.empty() || !isBirth(birth))) return std::nullopt;
    // A generation, recorded with an inode where there is no creation time,
    // and then a file system's id, recorded on a volume known by its device
    // number; records made before they were recorded end without them.
    if (text.starts_with("generation=")) {
        std::string_view generation;
        uint64_t number = 0;
        // A generation must follow an inode, cannot appear with a birth, and must fit in 32 bits.
        if (!takeLine(text, "generation=", generation) || inode.empty() || !birth.empty() ||
            !parseNumber(generation, number) || number > UINT32_MAX)
            return std::nullopt;
        record.identity.generation = static_cast<uint32_t>(number);
    }
    if (!text.empty()) {
        // Sixteen hex digits, never all zeros: a file system telling none has no line.
        std::string_view id;
        uint64_t number = 0;
        // Whatever remains must be exactly one filesystem line, and only for a "device:" volume.
        // Sixteen hex digits cannot overflow 64 bits, and zero is refused.
        if (!takeLine(text, "filesystem=", id) || !text.empty() || !volume.starts_with(deviceVolume) ||
            id.size() != 16 || !allOf(id, isLowerHex) ||
            std::from_chars(id.data(), id.data() + id.size(), number, 16).ec != std::errc() || number == 0)
            return std::nullopt;
        record.identity.fileSystem = number;
    }
    // The path and the place within the volume must both pass decodePath before anything is
    // stored.
    auto path = decodePath(encoded);
    auto placePath = decodePath(place);
    if (!path || !placePath) return std::nullopt;
    record.path = std::move(*path);
    record.identity.volume = std::string(volume);
    record.identity.place = std::move(*placePath);
    record.identity.birth = std::string(birth);
    return record;
}

std::optional<Record> parse(std::string_view bookmark) {
    std::string_view text = bookmark, rest;
    // The header must be the whole first line: "tessik-bookmark 1x" leaves rest non-empty and is
    // rejected. text is reset before the second header is tried, because takeLine consumed a line.
    if (takeLine(text, deviceHeader, rest) && rest.empty()) return parseDeviceRecord(text);
    text = bookmark;
    if (takeLine(text, volumeHeader, rest) && rest.empty()) return parseVolumeRecord(text);
    return std::nullopt;
}

std::string hex16(uint64_t number) {
    char text[17];
    // Pads to 16 lower-case hex digits: 0xabc becomes "0000000000000abc".
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(number));
    return text;
}

std::string encode(const std::string& path, const GrantedIdentity& identity) {
    // Always writes version 2. An inode of 0 is written as an empty value, matching the parser's
    // refusal of 0. The generation and filesystem lines appear only when set, and in the order the
    // parser reads them.
    return std::string(volumeHeader) + "\npath=" + PathText::percentEncodePath(path) + "\nvolume=" + identity.volume +
           "\nplace=" + PathText::percentEncodePath(identity.place) +
           "\ninode=" + (identity.inode != 0 ? std::to_string(identity.inode) : std::string()) +
           "\nbirth=" + identity.birth + "\n" +
           (identity.generation ? "generation=" + std::to_string(*identity.generation) + "\n" : std::string()) +
           (identity.fileSystem ? "filesystem=" + hex16(*identity.fileSystem) + "\n" : std::string());
}

// Follows a final link: a granted link stands for the folder it points to. A
// folder that may not be read is opened for its identity alone.
UniqueFd openFolderAt(const std::string& path) {
    // When a read open gets EACCES, it retries with O_PATH, which gives a descriptor good only for
    // reading identity. The errno thrown is from the last open that failed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) throw FsError::posix(errno, path);
    return fd;
}

// Errors of reading an open folder name its path.
template <typename Read>
auto readingAt(const std::string& path, Read read) {
    try {
        return read();
    } catch (const FsError& error) {
        // Errors that already carry a path, or are not POSIX, pass through unchanged. A path-less
        // POSIX error is rethrown with the folder's path.
        if (!error.path().empty() || error.domain() != FsError::posixDomain) throw;
        throw FsError::posix(error.code(), path);
    }
}

Record parseOrThrow(std::string_view bookmark) {
    auto record = parse(bookmark);
    // Malformed bytes have no path to name, so the error names "bookmark data".
    if (!record) throw FsError::posix(EINVAL, "bookmark data");
    return std::move(*record);
}

}  // namespace

namespace FolderBookmark {

std::string make(const FileUrl& folder) {
    // The path is standardized before the absolute-path check. A path that is not absolute throws
    // EINVAL naming the path as given.
    std::string path = PathText::standardize(folder.path());
    if (path.empty() || path.front() != '/') throw FsError::posix(EINVAL, folder.path());
    const UniqueFd fd = openFolderAt(path);
    // The identity is read from the same descriptor that was opened, so the record describes the
    // folder opened even if the path changes meanwhile.
    return encode(path, readingAt(path, [&] { return GrantedIdentity::of(fd.get()); }));
}

bool isNoVerdict(const FsError& error) { return error.isShortage() || error.isPermissionDenied(); }

std::optional<GrantedIdentity> identity(std::string_view bookmark) {
    auto record = parse(bookmark);
    if (!record) return std::nullopt;
    return record->identity;
}

std::optional<FileUrl> recordedFolder(std::string_view bookmark) {
    auto record = parse(bookmark);
    if (!record) return std::nullopt;
    return FileUrl::fromPath(record->path, true);
}

FileUrl resolve(std::string_view bookmark) {
    const Record record = parseOrThrow(bookmark);
    const UniqueFd fd = openFolderAt(record.path);
    // openFolderAt's errors, such as ENOENT, propagate. A failed verification becomes ESTALE.
    if (!readingAt(record.path, [&] { return record.identity.verify(fd.get()); }))
        throw FsError::posix(ESTALE, record.path);
    return FileUrl::fromPath(record.path, true);
}

Renewed renew(std::string_view bookmark) {
    const Record record = parseOrThrow(bookmark);
    const UniqueFd fd = openFolderAt(record.path);
    // renewedFrom gives a new identity only when the open folder is the recorded one. encode
    // writes it as version 2, so a version-1 record comes back upgraded.
    const auto seen = readingAt(record.path, [&] { return record.identity.renewedFrom(fd.get()); });
    if (!seen) throw FsError::posix(ESTALE, record.path);
    return {FileUrl::fromPath(record.path, true), encode(record.path, *seen)};
}

}  // namespace FolderBookmark

}  // namespace tessik::platform
