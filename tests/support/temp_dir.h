#pragma once

#include <string>
#include <string_view>

namespace tessik::test {

// A fresh folder below the build folder's disk (not tmpfs, which refuses user.
// attributes on this kernel), removed with everything in it when dropped.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;

    // Helpers that create parents as needed and fail the test on error.
    std::string makeDir(std::string_view relative) const;
    std::string writeFile(std::string_view relative, std::string_view contents = {}) const;
    std::string makeSparseFile(std::string_view relative, long long logicalSize) const;
    std::string symlink(std::string_view target, std::string_view relative) const;

private:
    std::string path_;
};

void removeTree(const std::string& path);
// Whether the folder's file system accepts user. extended attributes.
bool supportsUserXattrs(const std::string& folder);

}  // namespace tessik::test
