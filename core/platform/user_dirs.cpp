/*
 * Resolves per-user folders. Environment variables win when they hold absolute paths, then the
 * password database is consulted. applicationSupportFolder() rests on dataHome(), which rests on
 * home(). When no home is known, it creates one private temporary folder per process and caches
 * its path.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik::UserDirs {

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    // A relative value such as "foo" counts as unset, so callers fall through to the next source.
    if (!value || value[0] != '/') return {};
    return PathText::standardize(value);
}

}  // namespace

std::string home() {
    if (auto env = absoluteEnv("HOME"); !env.empty()) return env;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where no limit is defined; a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    // Needs a zero return, a found entry (result stays null when the uid has none), and an
    // absolute home path.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return PathText::standardize(result->pw_dir);
    return {};
}

std::string dataHome() {
    if (auto env = absoluteEnv("XDG_DATA_HOME"); !env.empty()) return env;
    std::string h = home();
    if (h.empty()) return {};
    return PathText::join(h, ".local/share");
}

std::string applicationSupportFolder() {
    if (auto data = dataHome(); !data.empty()) return PathText::join(data, "Varneth");
    // No home at all: a fresh private folder rather than a guessable shared
    // name, made once per process so that every store lands in the same one.
    static std::mutex mutex;
    // Cached under the mutex, so concurrent first callers create a single folder and all later
    // calls return it.
    static std::string fallback;
    std::lock_guard lock(mutex);
    if (!fallback.empty()) return fallback;
    std::string base = absoluteEnv("XDG_RUNTIME_DIR");
    if (base.empty()) base = absoluteEnv("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string templ = PathText::join(base, "Varneth-XXXXXX");
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, failing rather than
    // reusing an existing one.
    if (!::mkdtemp(templ.data())) throw FsError::posix(errno, templ);
    struct stat st {};
    if (::lstat(templ.c_str(), &st) != 0) throw FsError::posix(errno, templ);
    // lstat does not follow a link, so the path must itself be a folder owned by this uid.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) throw FsError::posix(EPERM, templ);
    ::chmod(templ.c_str(), 0700);
    fallback = templ;
    return fallback;
}

}  // namespace tessik::UserDirs
