/*
 * Builds and edits FileUrl values and the PathText helpers behind them, using string work alone
 * and never touching the file system. The factories and editors store the path without trailing
 * slashes, except for "/", and the mark records whether a slash was meant. Each of them that
 * produces "/" sets the mark on it. The PathText functions take and return plain paths.
 */
#include "foundation/file_url.h"

#include <functional>
#include <vector>

namespace tessik {

namespace {

std::string stripTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

FileUrl FileUrl::fromPath(std::string_view path, bool isDirectory) {
    FileUrl url;
    // The mark is read before the slashes are stripped, so "/a/b/" becomes path "/a/b" with the
    // mark set.
    bool mark = isDirectory || (!path.empty() && path.back() == '/');
    url.path_ = stripTrailingSlashes(path);
    if (url.path_ == "/") mark = true;
    url.directory_ = mark;
    return url;
}

std::optional<FileUrl> FileUrl::fromAbsoluteString(std::string_view text) {
    constexpr std::string_view scheme = "file://";
    if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
    text.remove_prefix(scheme.size());
    // An authority of "localhost" is the same machine; any other host is not ours.
    if (text.substr(0, 9) == "localhost") text.remove_prefix(9);
    if (text.empty() || text.front() != '/') return std::nullopt;
    auto decoded = PathText::percentDecode(text);
    // A decoded "%00" would put a NUL inside the path, so such text is refused.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return fromPath(*decoded);
}

std::string FileUrl::lastPathComponent() const { return PathText::lastComponent(path_); }

std::string FileUrl::pathExtension() const {
    std::string name = lastPathComponent();
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

FileUrl FileUrl::appending(std::string_view component, bool isDirectory) const {
    return fromPath(PathText::join(path_, component), isDirectory);
}

FileUrl FileUrl::deletingLastPathComponent() const {
    // The root and the empty URL both give the root.
    if (path_.empty() || path_ == "/") return fromPath("/", true);
    auto slash = path_.rfind('/');
    // A relative path with no slash, such as "a", gives an empty path that carries the mark.
    if (slash == std::string::npos) return fromPath("", true);
    // For "/a" the slash is at 0, so the parent is the root.
    if (slash == 0) return fromPath("/", true);
    return fromPath(std::string_view(path_).substr(0, slash), true);
}

FileUrl FileUrl::standardized() const {
    FileUrl url;
    // standardize puts a leading "/" on any non-empty result, so "a/b" becomes "/a/b".
    url.path_ = PathText::standardize(path_);
    url.directory_ = directory_ || url.path_ == "/";
    return url;
}

FileUrl FileUrl::withDirectoryMark(bool mark) const {
    FileUrl url = *this;
    url.directory_ = mark || path_ == "/";
    return url;
}

std::string FileUrl::absoluteString() const {
    std::string out = "file://" + PathText::percentEncodePath(path_);
    if (directory_ && path_ != "/") out += '/';
    return out;
}

size_t FileUrlHash::operator()(const FileUrl& url) const noexcept {
    // Equal URLs hash equally because both parts feed the hash. The constant changes the bits when
    // the mark is set, so "/a" and "/a/" usually hash apart.
    return std::hash<std::string>()(url.path()) ^ (url.hasDirectoryPath() ? 0x9e3779b97f4a7c15ULL : 0);
}

namespace PathText {

std::string join(std::string_view base, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(base);
    if (out.empty() || out.back() != '/') out += '/';
    out.append(component);
    return out;
}

bool isInside(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == root) return true;
    if (root == "/") return !path.empty() && path.front() == '/';
    // The "/" test after the prefix keeps "/ab" from counting as inside "/a".
    return path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

std::optional<std::string> relativePath(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (!isInside(path, root)) return std::nullopt;
    if (path == root) return std::string();
    // Skips the root and its slash: "/a/b/c" under "/a" gives "b/c", and under "/" only the
    // leading slash is removed.
    size_t skip = root == "/" ? 1 : root.size() + 1;
    return std::string(path.substr(skip));
}

std::string standardize(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        // Empty parts come from "//" or the leading slash and are dropped like "." parts. A ".."
        // at the top has nothing to remove, so "/.." gives "/".
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // Empty input stays empty; any path that folds away entirely, such as "/a/..", becomes the
    // root.
    if (parts.empty()) return path.empty() ? std::string() : std::string("/");
    std::string out;
    for (auto part : parts) {
        out += '/';
        out.append(part);
    }
    return out;
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The root's last component is "/" itself, and a path with no slash is returned whole.
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        // Letters, digits, "/" and the listed punctuation pass through unchanged. Every other
        // byte, including each byte of a multi-byte UTF-8 character, becomes "%" plus two
        // uppercase hex digits, so a space becomes "%20".
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '$' ||
                    c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                    c == ';' || c == '=' || c == ':' || c == '@';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters, so "%4" at the end gives nothing. Either hex case is
        // accepted, and the decoded bytes are not checked as UTF-8.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = value(text[i + 1]), lo = value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace PathText

}  // namespace tessik
