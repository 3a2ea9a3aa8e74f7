// The identities file reader and the single identity record. See CMakeLists.txt to run.
#include <cstdint>
#include <string>

#include "foundation/json.h"
#include "realms/realm_identity_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Nothing is at this path, so setting a damaged file aside touches no disk.
    tessik::RealmIdentityStore store(tessik::FileUrl::fromPath("/nonexistent-fuzz-folder"), {},
                                     [&](const std::string&) { return text; });
    for (const auto& [path, identity] : store.overrides) (void)store.identity(path);
    try {
        (void)tessik::RealmIdentity::fromJson(text);
    } catch (const tessik::json::DecodeError&) {
    }
    return 0;
}
