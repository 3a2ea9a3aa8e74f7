// The grants file reader (a damaged file must never crash a start). See CMakeLists.txt to run.
#include <cstdint>
#include <string>

#include "realms/grant_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    tessik::GrantStore::Platform platform = tessik::GrantStore::Platform::standard();
    platform.readFile = [&](const std::string&) { return text; };
    // Nothing is at this path, so setting a damaged file aside touches no disk.
    tessik::GrantStore store(tessik::FileUrl::fromPath("/nonexistent-fuzz-folder/grants.json"), {}, platform);
    for (const auto& grant : store.grants()) (void)store.grantCovering(tessik::FileUrl::fromPath(grant.path));
    return 0;
}
