#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actions/trash_service.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"

namespace tessik::test {


// A .trashinfo file read the way a freedesktop file manager reads it.
struct TrashInfo {
    std::string group;
    std::map<std::string, std::string> keys;
};

inline std::optional<TrashInfo> readTrashInfo(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    TrashInfo info;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            info.group = line;
            first = false;
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        info.keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (auto* dir = ::opendir(folder.c_str())) {
        while (auto* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool lexists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A home folder inside a temporary folder, its data home and Trash, and a
// realm below the home folder.
class TrashFixture : public ::testing::Test {
protected:
    TrashFixture()
        : home(temp.makeDir("home")),
          dataHome(temp.makeDir("home/.local/share")),
          realm(temp.makeDir("home/realm")),
          homeEnv("HOME", home),
          dataEnv("XDG_DATA_HOME", dataHome) {}

    std::string homeTrash() const { return dataHome + "/Trash"; }

    TrashRequest request(const std::string& path, int64_t size = 4096) const {
        auto identity = TrashService::identity(FileUrl::fromPath(path));
        EXPECT_TRUE(identity.has_value()) << path;
        return TrashRequest{FileUrl::fromPath(path), size, identity.value_or(FileIdentity{})};
    }

    FileUrl realmUrl() const { return FileUrl::fromPath(realm, true); }
    // The realm by its path, not held.
    platform::RealmRoot realmRoot() const { return platform::RealmRoot::unheld(realmUrl()); }
    // The realm held, as the application holds it for each action.
    platform::RealmRoot held() const { return platform::RealmRoot::hold(realmUrl(), std::nullopt); }

    TempDir temp;
    std::string home, dataHome, realm;
    ScopedEnv homeEnv, dataEnv;
};

// A tmpfs mounted at a folder for the life of the object (we run as root);
// mounted() is false when the system refused.
class ScopedTmpfs {
public:
    explicit ScopedTmpfs(const std::string& path) : path_(path) {
        ::mkdir(path.c_str(), 0755);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=8m,mode=0755") == 0;
    }
    ~ScopedTmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace tessik::test
