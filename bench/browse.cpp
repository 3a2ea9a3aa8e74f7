// Opens a folder in a browse session and sorts it by name, and in the same run
// times `ls -f | sort` on the same folder.
// Usage: browse [FOLDER]   (without FOLDER a folder of 100,000 files is made in /var/tmp and removed afterwards)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/metadata_reader.h"
#include "scan/scan_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from a to b as a double, positive when b comes later.
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Serves as both the worker executor and the owner queue. Jobs wait in the deque until runOne(),
// so the bench runs each stage on this thread, in the order it chooses. The delayed post ignores
// its delay.
struct Queue : tessik::WorkExecutor, tessik::OwnerQueue {
    std::deque<std::function<void()>> jobs;
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void post(std::function<void()> job, std::chrono::milliseconds) override { jobs.push_back(std::move(job)); }
    // Call only when a job is queued: front() on an empty deque is undefined.
    void runOne() {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
};

// Every third name (i % 3 == 0) ends in ".PNG" and the rest in ".txt", so the extensions mix case.
// Every tenth file holds 5 bytes: i = 0 gives "File 0.PNG" with "hello", and i = 1 gives an empty
// "File 1.txt".
std::string makeFolder(int count) {
    std::string dir = "/var/tmp/varneth-browse-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, hence data(). A failure ends the run.
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    for (int i = 0; i < count; ++i) {
        std::string p = dir + "/File " + std::to_string(i) + (i % 3 ? ".txt" : ".PNG");
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (i % 10 == 0) (void)!::write(fd, "hello", 5);
            ::close(fd);
        }
    }
    return dir;
}

struct Timing {
    double list = 0, sort = 0, filter = 0;
    size_t rows = 0;
};

// Listing (with each row's sort key) on the "worker", then publication, which
// puts the rows in name order; then the name order made again, and a filter.
Timing openAndSort(const std::string& folder) {
    auto workers = std::make_shared<Queue>();
    auto owner = std::make_shared<Queue>();
    auto engine = std::make_shared<tessik::ScanEngine>(tessik::MetadataReader::entries);
    tessik::ScanSession session(engine, workers, owner);
    session.setSortOrder(tessik::SortOrder::name);
    auto t0 = Clock::now();
    // Runs one job on each queue: the listing on the workers, then the publication it leaves on
    // the owner. Any further queued jobs stay unrun.
    session.open(tessik::FileUrl::fromPath(folder));
    workers->runOne();
    owner->runOne();
    auto t1 = Clock::now();
    session.setSortOrder(tessik::SortOrder::name);
    auto t2 = Clock::now();
    session.setFilterText("E 9");
    auto t3 = Clock::now();
    // The row count is nodes().size(), read after the filter is set.
    return {ms(t0, t1), ms(t1, t2), ms(t2, t3), session.nodes().size()};
}

double lsSort(const std::string& folder) {
    // The shell runs the command with the folder in single quotes. A nonzero status is only
    // reported, and the time is still returned.
    std::string command = "cd '" + folder + "' && ls -f | sort > /dev/null";
    auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ls | sort failed\n");
    return ms(t0, Clock::now());
}

// Takes the upper middle of a sorted copy: with 7 rounds, index 3. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    bool made = false;
    if (argc > 1) {
        folder = argv[1];
    } else {
        folder = makeFolder(100000);
        made = true;
    }
    // An untimed warm-up pass whose results are dropped.
    openAndSort(folder);
    lsSort(folder);

    const int rounds = 7;
    std::vector<double> lists, sorts, filters, totals, ls;
    size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
        Timing t = openAndSort(folder);
        rows = t.rows;
        lists.push_back(t.list);
        sorts.push_back(t.sort);
        filters.push_back(t.filter);
        // Holds the open time alone, so the ratio compares opening with ls | sort.
        totals.push_back(t.list);
        ls.push_back(lsSort(folder));
    }
    // Reports the collation sort uses: the first non-empty value of LC_ALL, LC_COLLATE, then LANG.
    const char* collate = std::getenv("LC_ALL");
    if (!collate || !*collate) collate = std::getenv("LC_COLLATE");
    if (!collate || !*collate) collate = std::getenv("LANG");
    std::printf("folder: %s (%zu rows)\n", folder.c_str(), rows);
    std::printf("browse session, median of %d: open %.1f ms (list, sort keys, name order); name order again %.1f ms\n",
                rounds, median(lists), median(sorts));
    std::printf("filter \"E 9\" then name order: %.1f ms\n", median(filters));
    std::printf("ls -f | sort (collation %s), median of %d: %.1f ms\n", collate ? collate : "unset", rounds, median(ls));
    std::printf("ratio: %.2fx\n", median(totals) / median(ls));
    // Removes the folder only when this run made it.
    if (made) std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
