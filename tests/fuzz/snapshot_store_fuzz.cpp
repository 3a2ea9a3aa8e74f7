// The streaming reader of snapshots.json, fed through a real file as the store
// reads it. See CMakeLists.txt to run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "snapshots/snapshot_store.h"

namespace {

const std::string& storePath() {
    // The folder is made once per process and reused by every input, since this static is built on
    // first call only.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/varneth-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX inside folder's own buffer, so the returned path names the
        // folder it actually made.
        if (!::mkdtemp(folder.data())) std::abort();
        return folder + "/snapshots.json";
    }();
    static const bool cleanedAtExit = [] {
        // At exit the snapshots file, the lock file beside it and the folder are removed, in that
        // order, so rmdir finds the folder empty.
        std::atexit([] {
            std::string folder = path.substr(0, path.rfind('/'));
            ::unlink(path.c_str());
            ::unlink((folder + "/.snapshots.json.lock").c_str());
            ::rmdir(folder.c_str());
        });
        return true;
    }();
    (void)cleanedAtExit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // O_TRUNC makes each input replace the previous one whole.
    int fd = ::open(storePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    // write may take fewer bytes than asked, so it loops until all are written.
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    tessik::SnapshotStore store(tessik::FileUrl::fromPath(storePath()));
    try {
        auto envelope = store.load();
        // Each loaded root path is looked up again through the store.
        for (const auto& snapshot : envelope.snapshots) (void)store.snapshots(snapshot->rootPath);
    } catch (const tessik::SnapshotStoreException&) {
    }
    return 0;
}
