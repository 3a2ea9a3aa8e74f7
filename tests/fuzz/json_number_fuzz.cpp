// The shared number conversion, checked against the C library: whatever it
// accepts must read back as strtod and strtoll read it. See CMakeLists.txt to run.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/json.h"
#include "foundation/json_dom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto number = tessik::json::numberFromText(text);
    if (number && text.find('\0') == std::string::npos) {
        char* end = nullptr;
        errno = 0;
        switch (number->kind) {
            case tessik::json::Number::Kind::int64:
                if (std::strtoll(text.c_str(), &end, 10) != number->int64Value || errno) std::abort();
                break;
            case tessik::json::Number::Kind::uint64:
                if (std::strtoull(text.c_str(), &end, 10) != number->uint64Value || errno) std::abort();
                break;
            case tessik::json::Number::Kind::real: {
                double expected = std::strtod(text.c_str(), &end);
                // strtod gives the nearest denormal or zero with ERANGE where we give zero.
                if (expected != number->doubleValue && !(errno == ERANGE && number->doubleValue == 0)) std::abort();
                break;
            }
        }
        if (end != text.c_str() + text.size()) std::abort();
    }
    try {
        tessik::json::parse("[" + text + "]");
    } catch (const tessik::json::DecodeError&) {
    }
    return 0;
}
