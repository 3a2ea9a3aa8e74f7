/*
 * Stores and reads the JSON journal that a stash or organise run leaves in the folder it filled.
 * encode and decode map the struct to text and back. readRecord opens the file through a folder
 * descriptor without following links, insists on a bounded regular file and decodes it. read adds
 * the check that every URL points where a journal of that folder may point. write replaces only an
 * earlier regular file, through the atomic writer.
 */
#include "actions/stash_journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
#include "foundation/unique_fd.h"

namespace tessik {

namespace {

// Every refusal message starts with the journal's full path, so callers can show it unchanged.
[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw StashJournalError("The journal " + path + " " + why);
}

// A string that does not parse as an absolute file URL throws json::DecodeError, the same type
// that decode and readRecord turn into a StashJournalError.
FileUrl urlMember(const rapidjson::Value& object, const char* key) {
    std::string text = json::getString(object, key);
    auto url = FileUrl::fromAbsoluteString(text);
    if (!url) throw json::DecodeError(std::string("\"") + key + "\" is not a file URL: " + text);
    return *url;
}

// A path counts as standardised only when standardising it would leave it unchanged.
bool isStandardized(const FileUrl& url) { return url.path() == PathText::standardize(url.path()); }

// Reads at most `limit` + 1 bytes, so a file that grew past the limit after
// the size check is still caught.
std::string readLimited(int fd, size_t limit, const std::string& path) {
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried; any other read error refuses with strerror's text.
            if (errno == EINTR) continue;
            refuse(path, std::string("could not be read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        // Checked after each append, so at most one buffer beyond the limit is ever held: with the
        // 16 MiB limit, reading stops by 16 MiB plus 64 KiB.
        if (out.size() > limit) refuse(path, "is larger than a journal can be");
    }
    return out;
}

// Throws json::DecodeError.
StashJournalFile decodeText(std::string_view text) {
    // Parsed without recursion: journals come from folders anyone may have filled.
    rapidjson::Document document = json::parse(text);
    // The top level must be an object, "items" an array of objects that each carry both URL keys,
    // and "createdAt" is read as a double.
    const auto& root = json::requireObject(document, "journal");
    StashJournalFile journal;
    journal.hoardFolder = urlMember(root, "hoardFolder");
    const auto& items = json::requireArray(json::requireMember(root, "items"), "items");
    // A malformed item throws midway, so a partly filled journal is never returned.
    journal.items.reserve(items.Size());
    for (const auto& value : items.GetArray()) {
        const auto& item = json::requireObject(value, "item");
        journal.items.push_back({urlMember(item, "originalURL"), urlMember(item, "stashedURL")});
    }
    // Seconds since the reference date, exactly what encode writes.
    journal.createdAt = Date(json::getDouble(root, "createdAt"));
    // A missing key leaves the list empty; a present one that is not an array of file URL strings
    // fails the whole file.
    if (auto created = root.FindMember("createdFolders"); created != root.MemberEnd()) {
        const auto& folders = json::requireArray(created->value, "createdFolders");
        journal.createdFolders.reserve(folders.Size());
        for (const auto& value : folders.GetArray()) {
            const std::string text = json::asString(value);
            auto url = FileUrl::fromAbsoluteString(text);
            if (!url) throw json::DecodeError("\"createdFolders\" holds what is not a file URL: " + text);
            journal.createdFolders.push_back(*url);
        }
    }
    return journal;
}

}  // namespace

// Keys are written in a fixed order, with the URLs as absolute strings.
std::string StashJournalFile::encode() const {
    json::Writer writer;
    writer.beginObject();
    writer.key("hoardFolder");
    writer.string(hoardFolder.absoluteString());
    writer.key("items");
    writer.beginArray();
    for (const auto& item : items) {
        writer.beginObject();
        writer.key("originalURL");
        writer.string(item.originalURL.absoluteString());
        writer.key("stashedURL");
        writer.string(item.stashedURL.absoluteString());
        writer.endObject();
    }
    writer.endArray();
    writer.key("createdAt");
    writer.number(createdAt.timeIntervalSinceReferenceDate());
    // Only when there are any, so a run that made no folder writes the
    // journal as it always was.
    if (!createdFolders.empty()) {
        writer.key("createdFolders");
        writer.beginArray();
        for (const auto& folder : createdFolders) writer.string(folder.absoluteString());
        writer.endArray();
    }
    writer.endObject();
    return writer.take();
}

StashJournalFile StashJournalFile::decode(std::string_view text) {
    try {
        // Only DecodeError is translated; any other exception from parsing passes through
        // unchanged.
        return decodeText(text);
    } catch (const json::DecodeError& error) {
        throw StashJournalError(std::string("The journal is not readable: ") + error.what());
    }
}

StashJournalFile StashJournalFile::readRecord(const FileUrl& folder, std::string_view fileName) {
    // Standardised first, so the path that is opened and the path named in refusals are the same.
    FileUrl place = folder.standardized();
    // O_NOFOLLOW with O_DIRECTORY refuses a folder that is itself a symbolic link; the file is
    // then opened relative to this descriptor, so it is looked up in the very folder that was
    // checked.
    UniqueFd dir(::open(place.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        int err = errno;
        std::string path = PathText::join(place.path(), fileName);
        // ENOTDIR means the path is not a folder and ELOOP that its last component is a link; both
        // read as the journal not lying inside a folder.
        if (err == ENOTDIR || err == ELOOP) refuse(path, "is not inside a folder");
        refuse(path, std::string("could not be opened: ") + std::strerror(err));
    }
    return readRecord(dir.get(), place, fileName);
}

StashJournalFile StashJournalFile::readRecord(int folderFd, const FileUrl& folder, std::string_view fileName) {
    // This path serves only the refusal messages; the file is reached by name through folderFd.
    std::string path = PathText::join(folder.standardized().path(), fileName);
    // Non-blocking, so a pipe put in its place cannot hang the caller.
    std::string name(fileName);
    // O_NOCTTY keeps a terminal device at the name from becoming the controlling terminal before
    // the regular-file check below rejects it.
    UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        int err = errno;
        // Under O_NOFOLLOW, ELOOP means the name itself is a symbolic link.
        if (err == ELOOP) refuse(path, "is a symbolic link, not a regular file");
        refuse(path, std::string("could not be opened: ") + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) refuse(path, std::string("could not be read: ") + std::strerror(errno));
    // fstat on the open descriptor checks the very file that will be read, not whatever the name
    // points to later.
    if (!S_ISREG(st.st_mode)) refuse(path, "is not a regular file");
    // Refuses an oversized file before reading; readLimited still enforces the limit in case the
    // file grows after this check.
    if (static_cast<unsigned long long>(st.st_size) > maximumFileBytes) refuse(path, "is larger than a journal can be");

    StashJournalFile journal;
    try {
        journal = decodeText(readLimited(file.get(), maximumFileBytes, path));
    } catch (const json::DecodeError& error) {
        // refuse never returns, so journal is returned only when decoding succeeded.
        refuse(path, std::string("is not readable: ") + error.what());
    }
    return journal;
}

StashJournalFile StashJournalFile::read(const FileUrl& folder, std::string_view fileName) {
    FileUrl place = folder.standardized();
    std::string path = PathText::join(place.path(), fileName);
    StashJournalFile journal = readRecord(place, fileName);

    // A journal only ever speaks of its own folder; anything else was not
    // written by us for this place.
    auto below = [](const FileUrl& item, const FileUrl& root) {
        return item.path() != root.path() && PathText::isInside(item.path(), root.path());
    };
    // The journal must name this very folder; a renamed or moved Hoard fails here, although
    // readRecord alone still accepts it.
    if (!isStandardized(journal.hoardFolder) || !journal.hoardFolder.samePath(place))
        refuse(path, "names another folder than its own: " + journal.hoardFolder.path());
    // Originals may lie anywhere below the folder that holds this one: with place /x/Docs/H, the
    // original /x/Docs/a.txt passes and /x/Other/a.txt is refused.
    FileUrl parent = place.deletingLastPathComponent();
    for (const auto& item : journal.items) {
        if (!isStandardized(item.stashedURL) || !below(item.stashedURL, place))
            refuse(path, "names an item outside its folder: " + item.stashedURL.path());
        if (!isStandardized(item.originalURL) || !below(item.originalURL, parent))
            refuse(path, "names a former place outside its folder: " + item.originalURL.path());
    }
    // A made folder must be a direct child: /x/Docs/H/Images passes, while /x/Docs/H/Images/Raw
    // and /x/Docs/H itself are refused.
    for (const auto& made : journal.createdFolders)
        if (!isStandardized(made) || !made.deletingLastPathComponent().samePath(place) || !below(made, place))
            refuse(path, "names a made folder outside its folder: " + made.path());
    return journal;
}

void StashJournalFile::write(const FileUrl& folder, std::string_view fileName) const {
    // AT_FDCWD selects the path-based write: lstat looks at the full path and the atomic writer
    // gets no folder descriptor.
    write(AT_FDCWD, folder, fileName);
}

void StashJournalFile::write(int folderFd, const FileUrl& folder, std::string_view fileName) const {
    std::string text = encode();
    const std::string path = PathText::join(folder.standardized().path(), fileName);
    const std::string name(fileName);
    // Only an earlier journal is replaced: whatever else stands at the name
    // (a pipe, a link, a folder) is someone's, and no journal could read it.
    struct stat st {};
    // Neither lookup follows links, so a symbolic link at the name is seen as a link and refused
    // as not a regular file.
    const bool found = folderFd == AT_FDCWD ? ::lstat(path.c_str(), &st) == 0
                                            : ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder reports EISDIR and any other non-regular kind EINVAL; a name that cannot be looked
    // up goes on to be written.
    if (found && !S_ISREG(st.st_mode)) throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    AtomicFileWriter::Options options;
    // The writer gets the folder descriptor only when one was given, so both overloads share the
    // same writing steps.
    if (folderFd != AT_FDCWD) options.folderFd = folderFd;
    AtomicFileWriter writer(path, options);
    writer.write(text);
    writer.commit();
}

}  // namespace tessik
