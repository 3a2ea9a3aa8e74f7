// A realm's organise rules as stored. See CMakeLists.txt to run.
#include <cstdint>
#include <string_view>

#include "foundation/json.h"
#include "realms/realm_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto rules = tessik::RealmRules::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)tessik::RealmRules::folderOverrides(rules);
    } catch (const tessik::json::DecodeError&) {
    }
    return 0;
}
