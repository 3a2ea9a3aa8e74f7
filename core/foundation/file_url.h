#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// A file URL: an absolute path plus whether it carries the directory mark (a
// trailing "/"). The path is kept without the mark, except for "/" itself.
// Equality is URL equality (path and mark); samePath() ignores the mark.
class FileUrl {
public:
    FileUrl() = default;

    // A trailing "/" on `path` sets the directory mark; `isDirectory` sets it too.
    static FileUrl fromPath(std::string_view path, bool isDirectory = false);
    // Parses "file://" followed by a percent-encoded absolute path.
    static std::optional<FileUrl> fromAbsoluteString(std::string_view text);

    const std::string& path() const { return path_; }
    bool hasDirectoryPath() const { return directory_; }
    bool isEmpty() const { return path_.empty(); }

    std::string lastPathComponent() const;
    std::string pathExtension() const;
    FileUrl appending(std::string_view component, bool isDirectory = false) const;
    FileUrl deletingLastPathComponent() const;
    // Lexical: drops ".", folds "..", collapses "//"; links are never resolved.
    FileUrl standardized() const;
    // The same path with the directory mark set or cleared.
    FileUrl withDirectoryMark(bool mark) const;

    // "file://" plus the percent-encoded path (with the mark when present).
    std::string absoluteString() const;

    bool samePath(const FileUrl& other) const { return path_ == other.path_; }
    bool operator==(const FileUrl& other) const = default;

private:
    std::string path_;
    bool directory_ = false;
};

struct FileUrlHash {
    size_t operator()(const FileUrl& url) const noexcept;
};

namespace PathText {
// "/" joined without ever letting an absolute right side replace the left.
std::string join(std::string_view base, std::string_view component);
// Whether `path` equals `root` or lies below it, comparing bytes at "/" boundaries.
bool isInside(std::string_view path, std::string_view root);
// The realm-relative form of `path` below `root` ("" for the root itself),
// or nothing when `path` is not inside `root`.
std::optional<std::string> relativePath(std::string_view path, std::string_view root);
// Lexical standardisation of an absolute path; the result has no trailing "/" except "/".
std::string standardize(std::string_view path);
std::string lastComponent(std::string_view path);
std::string percentEncodePath(std::string_view path);
std::optional<std::string> percentDecode(std::string_view text);
}  // namespace PathText

}  // namespace tessik
