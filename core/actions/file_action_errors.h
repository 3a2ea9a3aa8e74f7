#pragma once

#include <exception>
#include <optional>
#include <string>

namespace tessik::FileActionErrors {

inline constexpr const char* unknown = "Unknown filesystem error";

// The error's description, or the generic text when it has none.
inline std::string describe(const std::exception& error) {
    std::string text = error.what();
    return text.empty() ? unknown : text;
}

// Runs `action`; on failure returns the description of what went wrong.
template <typename Action>
std::optional<std::string> attempt(Action&& action) {
    try {
        action();
        return std::nullopt;
    } catch (const std::exception& error) {
        return describe(error);
    } catch (...) {
        return std::string(unknown);
    }
}

}  // namespace tessik::FileActionErrors
