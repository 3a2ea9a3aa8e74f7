/*
 * Turns launch at login on and off through an XDG autostart desktop entry. registerLoginItem()
 * checks the program path and writes the entry atomically, quoting the path for the Exec key.
 * isEnabled() reads the entry back and judges it the way a session would, and
 * unregisterLoginItem() deletes it. defaultEntryPath() and currentProgram() supply the paths the
 * constructor usually gets; an empty one of either makes registration return an error.
 */
#include "platform/xdg_autostart_login_item.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/text.h"
#include "platform/user_dirs.h"

namespace varneth {

namespace {

// An entry is a few lines; anything much larger is not ours to read whole.
constexpr size_t maxEntryBytes = 1 << 20;

// Strips spaces and tabs from both ends and a trailing carriage return, so CRLF lines compare the
// same as LF ones.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Characters that force an Exec argument into double quotes.
bool isReserved(char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '"': case '\'': case '\\': case '>': case '<': case '~': case '|':
        case '&': case ';': case '$': case '*': case '?': case '#': case '`': case '(': case ')':
            return true;
        default:
            return false;
    }
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::string entryPath, std::string program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

std::string XdgAutostartLoginItem::defaultEntryPath() {
    std::string config;
    // A relative XDG_CONFIG_HOME is ignored, as an unset one is, and ~/.config is used instead.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') {
        config = tessik::PathText::standardize(value);
    } else {
        std::string home = tessik::UserDirs::home();
        // With no home there is no entry path: registration reports that, and isEnabled answers
        // false.
        if (home.empty()) return {};
        config = tessik::PathText::join(home, ".config");
    }
    return tessik::PathText::join(tessik::PathText::join(config, "autostart"), "varneth.desktop");
}

std::string XdgAutostartLoginItem::currentProgram() {
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // A target of 4096 bytes or more fills the buffer and may be cut, so it is treated as unknown.
    if (length <= 0 || size_t(length) >= path.size()) return {};
    path.resize(size_t(length));
    // A binary replaced by an update while running: start the new one.
    constexpr std::string_view deleted = " (deleted)";
    // Stripped only when something comes before the suffix.
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path;
}

// Quotes in two layers. Example: the argument a\b needs quotes because of its backslash, so it
// becomes "a\\b", and the string layer then writes "a\\\\b". An empty argument becomes "". An
// argument with no reserved character passes unquoted, with only % doubled.
std::string XdgAutostartLoginItem::execArgument(std::string_view argument) {
    bool quote = argument.empty();
    for (char c : argument) quote = quote || isReserved(c);
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : argument) {
        // Inside double quotes these four characters would be read specially, so each gets a
        // backslash.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
        // A literal "%" would read as a field code.
        if (c == '%') quoted += '%';
    }
    if (quote) quoted += '"';
    // The value is a string first: its own escapes are undone before the
    // quoting is read, so every backslash of the quoting is doubled here.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string XdgAutostartLoginItem::entryContents(std::string_view program) {
    // The program goes through execArgument, while atLoginArgument is appended as it stands, after
    // one space.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Varneth\n"
           "Icon=varneth\n"
           "Exec=" +
           execArgument(program) + " " + atLoginArgument +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// Reads line by line and looks only at keys inside [Desktop Entry]: Hidden=true or
// X-GNOME-Autostart-enabled=false turns the entry off. Blank lines, comments, other groups and
// lines without '=' are skipped. Example: a file whose only group is [Other] is not enabled, while
// the file entryContents writes is.
bool XdgAutostartLoginItem::isEnabledEntry(std::string_view contents) {
    bool inMainGroup = false;
    bool sawMainGroup = false;
    while (!contents.empty()) {
        size_t end = contents.find('\n');
        std::string_view line = trimmed(contents.substr(0, end));
        // Without a final newline, the last line is taken whole and the loop ends.
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        size_t equals = line.find('=');
        // Keys before the first group header are ignored as well.
        if (!inMainGroup || equals == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    // Without its main group the file is no entry a session would run.
    return sawMainGroup;
}

bool XdgAutostartLoginItem::isEnabled() const {
    if (entryPath_.empty()) return false;
    struct stat st {};
    // A missing entry, or a folder or other non-file in its place, counts as off; any exception
    // while reading counts as off too.
    if (::stat(entryPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    try {
        return isEnabledEntry(tessik::readWholeFile(entryPath_, maxEntryBytes));
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> XdgAutostartLoginItem::registerLoginItem() {
    if (entryPath_.empty()) return std::string("no home folder is known for the autostart entry");
    if (program_.empty()) return std::string("the program's own path is not known");
    if (!tessik::Text::isValidUtf8(program_))
        return "the program's path is not valid UTF-8: " + tessik::Text::replacingInvalidUtf8(program_);
    // Control characters other than tab, newline and return are refused; those three are escaped
    // by execArgument.
    for (unsigned char c : program_)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f)
            return "the program's path holds a control character: " + program_;
    try {
        // The autostart folder is created with mode 0700 if missing, and the entry itself gets
        // 0644.
        const std::string folder = tessik::FileUrl::fromPath(entryPath_).deletingLastPathComponent().path();
        tessik::createDirectories(folder, 0700);
        tessik::writeFileAtomically(entryPath_, entryContents(program_), 0644);
    } catch (const tessik::FsError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItem::unregisterLoginItem() {
    // With no entry path nothing could have been written, so there is nothing to remove.
    if (entryPath_.empty()) return std::nullopt;
    // An entry that is not there (nor its folder) starts nothing already.
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return tessik::FsError::posix(errno, entryPath_).description();
    return std::nullopt;
}

}  // namespace varneth
