// Moves N small files of a temporary realm to the Trash and puts them back,
// with HOME and XDG_DATA_HOME inside a temporary folder.
//   build/dev/bench/trash_round_trip [N] [folder for the temporary files]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/trash_service.h"
#include "foundation/atomic_file.h"
#include "platform/realm_root.h"

using namespace tessik;

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string base = argc > 2 ? argv[2] : "/var/tmp";
    std::string root = base + "/varneth-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in root's own buffer, so afterwards root names the folder just
    // made.
    if (!::mkdtemp(root.data())) return 1;
    std::string home = root + "/home", realm = home + "/realm";
    createDirectories(realm);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    std::vector<TrashRequest> requests;
    for (int i = 0; i < count; ++i) {
        // Files spread over 100 folders whose names hold a space; item 250, say, goes to "file
        // 50/n250.txt".
        createDirectories(realm + "/file " + std::to_string(i % 100));
        std::string unique = realm + "/file " + std::to_string(i % 100) + "/n" + std::to_string(i) + ".txt";
        // O_EXCL makes creation fail if the file already exists, which the fresh folder from
        // mkdtemp rules out.
        int fd = ::open(unique.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return 1;
        if (::write(fd, "x", 1) != 1) return 1;
        ::close(fd);
        FileUrl url = FileUrl::fromPath(unique);
        // Each request carries the file's identity taken now, before anything is moved.
        requests.push_back({url, 4096, *TrashService::identity(url)});
    }
    TrashService service;
    // Held, as the application holds a granted folder for each action.
    const platform::RealmRoot held = platform::RealmRoot::hold(FileUrl::fromPath(realm, true), std::nullopt);
    // Only the trash and restore calls are timed; making the files and holding the root are left
    // out.
    auto t0 = std::chrono::steady_clock::now();
    auto op = service.trash(requests, held);
    auto t1 = std::chrono::steady_clock::now();
    // Puts back exactly the items the trash call reports as moved.
    auto back = service.restore(op.moved, held);
    auto t2 = std::chrono::steady_clock::now();

    double trashMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    double restoreMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    // On Linux ru_maxrss is in kilobytes, hence the KB label.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("items %d  trashed %zu (%.1f ms, %.1f us/item)  restored %zu (%.1f ms, %.1f us/item)  failures %zu+%zu  max RSS %ld KB\n",
                count, op.moved.size(), trashMs, trashMs * 1000 / count, back.restored.size(), restoreMs,
                restoreMs * 1000 / count, op.failures.size(), back.failures.size(), usage.ru_maxrss);
    std::string cleanup = "rm -rf '" + root + "'";
    // Exits 0 only when the temporary tree was removed and neither direction had a failure.
    return std::system(cleanup.c_str()) == 0 && op.failures.empty() && back.failures.empty() ? 0 : 1;
}
