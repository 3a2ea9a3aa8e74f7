/*
 * Decodes binary or XML property-list bytes through libplist into the variant: a boolean, an array
 * of strings, or monostate for anything else. That includes input that is refused, fails to parse,
 * or has another shape.
 */
#include "platform/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "platform/xattr.h"

namespace tessik::platform {

PropertyListValue decodePropertyList(std::string_view bytes) {
    // Byte counts outside this range yield monostate without being handed to the parser.
    if (bytes.size() < 8 || bytes.size() > xattr::maxValueSize) return {};
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return {};
    // Frees the parsed tree on every return, including the early returns inside the array loop.
    std::unique_ptr<void, decltype(&plist_free)> guard(root, plist_free);
    switch (plist_get_node_type(root)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(root, &value);
            return value != 0;
        }
        case PLIST_ARRAY: {
            std::vector<std::string> strings;
            uint32_t n = plist_array_get_size(root);
            for (uint32_t i = 0; i < n; ++i) {
                plist_t item = plist_array_get_item(root, i);
                // A single item that is not a string rejects the whole array rather than being
                // skipped.
                if (!item || plist_get_node_type(item) != PLIST_STRING) return {};
                // plist_get_string_val asserts on strings with an embedded NUL,
                // which a crafted binary list can hold; read through the pointer.
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(item, &length);
                if (!text) return {};
                // The explicit length keeps any embedded NUL bytes in the string.
                strings.emplace_back(text, static_cast<size_t>(length));
            }
            return strings;
        }
        default:
            return {};
    }
}

}  // namespace tessik::platform
