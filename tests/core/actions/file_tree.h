#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tessik::test {

// Everything below a folder, by relative path: what each item is (folder,
// file with its contents, link with its target) and its permission bits, so
// two listings are equal only when the trees are the same.
using FileTree = std::map<std::string, std::string>;

inline void listTreeInto(const std::string& folder, const std::string& prefix, FileTree& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (auto* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::ostringstream what;
        what << std::oct << (st.st_mode & 07777) << std::dec << ' ';
        if (S_ISDIR(st.st_mode)) {
            what << "folder";
            listTreeInto(path, relative, out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            what << "link -> " << std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream contents;
            contents << in.rdbuf();
            what << "file " << contents.str();
        } else {
            what << "other";
        }
        out[relative] = what.str();
    }
    ::closedir(dir);
}

inline FileTree listTree(const std::string& folder) {
    FileTree tree;
    listTreeInto(folder, "", tree);
    return tree;
}

// The tree without the given top-level names and everything below them.
inline FileTree withoutTop(FileTree tree, std::initializer_list<std::string> names) {
    for (auto it = tree.begin(); it != tree.end();) {
        std::string top = it->first.substr(0, it->first.find('/'));
        bool drop = false;
        for (const auto& name : names) drop = drop || top == name;
        it = drop ? tree.erase(it) : std::next(it);
    }
    return tree;
}

}  // namespace tessik::test
