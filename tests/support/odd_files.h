#pragma once

#include <string>
#include <vector>

namespace tessik::test {

// What a user (or a broken tool) can leave where a state file belongs.
enum class OddFile { fifo, socket, device, folder, danglingLink, linkToFifo };

const char* oddFileName(OddFile kind);
// Every kind this machine can make (a device needs the right to make one).
std::vector<OddFile> oddFileKinds();
// Makes one at `path` (parents must exist); false when the kind cannot be
// made here. A socket is bound and left without a listener.
bool makeOddFile(const std::string& path, OddFile kind);
// What is at `path` now, for checking it was left alone: "fifo", "socket",
// "char", "dir", "link:<target>", "file", or "none".
std::string describeItem(const std::string& path);

}  // namespace tessik::test
