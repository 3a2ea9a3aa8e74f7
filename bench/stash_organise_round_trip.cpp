// Stashes a folder of N loose items and puts them back, then plans, applies
// and puts back an organise run of the same folder, with HOME inside a
// temporary folder.
//   build/dev/bench/stash_organise_round_trip [N] [folder for the temporary files]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions/organise_service.h"
#include "actions/stash_service.h"
#include "foundation/atomic_file.h"
#include "platform/realm_root.h"

using namespace tessik;

namespace {

// Item i takes extensions[i % 8], so the eight kinds repeat evenly across the folder.
const char* extensions[] = {".png", ".pdf", ".txt", ".zip", ".mp3", ".mov", ".dmg", ".bin"};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric N parses as 0, which creates no items.
    int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string base = argc > 2 ? argv[2] : "/var/tmp";
    std::string root = base + "/varneth-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX inside root's own buffer, so root then names the folder it made.
    if (!::mkdtemp(root.data())) return 1;
    std::string home = root + "/home", folder = home + "/Desktop";
    createDirectories(folder);
    ::setenv("HOME", home.c_str(), 1);
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "/item " + std::to_string(i) + extensions[i % 8];
        // Every 50th index (0, 50, 100, …) becomes a folder with a file-like name, such as "item
        // 0.png". With N = 10000 that gives 200 folders and 9800 one-byte files.
        if (i % 50 == 0) {
            createDirectories(path);
            continue;
        }
        // O_EXCL makes an existing name fail. Any failed create or write returns 1 before the
        // cleanup at the end.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1) return 1;
        ::close(fd);
    }
    FileUrl url = FileUrl::fromPath(folder, true);
    // Held, as the application holds a granted folder for each action.
    const platform::RealmRoot held = platform::RealmRoot::hold(url, std::nullopt);
    size_t failures = 0;

    StashService stash;
    auto t0 = std::chrono::steady_clock::now();
    StashOperation stashed = stash.stash(url, held);
    double stashMs = millisecondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    // Restores exactly the items the stash reported as moved.
    StashRestoreOperation back = stash.restore(stashed.moved, held);
    double putBackMs = millisecondsSince(t0);
    failures += stashed.failures.size() + back.failures.size();

    OrganiseService organise;
    t0 = std::chrono::steady_clock::now();
    OrganisePlan plan = organise.plan(url, held, {});
    double planMs = millisecondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    // Apply returns a StashOperation, so the same StashService::restore puts the organised items
    // back.
    StashOperation run = organise.apply(plan, held);
    double applyMs = millisecondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    StashRestoreOperation undone = stash.restore(run.moved, held);
    double undoMs = millisecondsSince(t0);
    failures += run.failures.size() + undone.failures.size();

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is already in kilobytes.
    std::printf("items %d  stash %zu in %.1f ms  put back %.1f ms  |  plan %zu kinds in %.1f ms  apply %zu in %.1f ms  "
                "put back %.1f ms  |  failures %zu  max RSS %ld KB\n",
                count, stashed.moved.size(), stashMs, putBackMs, plan.moves.size(), planMs, run.moved.size(), applyMs,
                undoMs, failures, usage.ru_maxrss);
    // The root is single-quoted for the shell. The exit status is 0 only when the removal succeeds
    // and no step reported a failure.
    std::string cleanup = "rm -rf '" + root + "'";
    return std::system(cleanup.c_str()) == 0 && failures == 0 ? 0 : 1;
}
