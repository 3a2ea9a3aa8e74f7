#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

namespace tessik {

// One case of an enumeration and the name it is stored under. The names are
// in files users keep: once released, a name never changes.
template <typename Value>
struct RawCase {
    Value value;
    std::string_view raw;
};

// The stored name of `value`; empty when the table does not hold it.
template <typename Value, size_t N>
constexpr std::string_view rawName(const RawCase<Value> (&table)[N], Value value) {
    // Tables list the cases in declaration order, so the index is the usual hit.
    if (auto index = static_cast<size_t>(value); index < N && table[index].value == value) return table[index].raw;
    for (const auto& entry : table)
        if (entry.value == value) return entry.raw;
    return {};
}

// The case stored as `raw`: exact bytes only, no trimming or case folding.
template <typename Value, size_t N>
constexpr std::optional<Value> caseNamed(const RawCase<Value> (&table)[N], std::string_view raw) {
    for (const auto& entry : table)
        if (entry.raw == raw) return entry.value;
    return std::nullopt;
}

// Whether the table holds cases 0, 1, 2, ... in that order, each under a
// name of its own.
template <typename Value, size_t N>
constexpr bool isCaseTable(const RawCase<Value> (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(table[i].value) != i) return false;
        for (size_t j = 0; j < i; ++j)
            if (table[j].raw == table[i].raw) return false;
    }
    return true;
}

// An enumeration with behaviour, spelled `Kind::image`, `Kind::allCases()`,
// `kind.rawValue()`, `Kind::fromRawValue(s)`. `Cases` declares the plain
// `enum Value` (cases numbered from 0) and the table `names` holding every
// case once in declaration order; a default-made value holds the first case,
// or `Cases::initial` where Cases declares one. `Self` derives from this and
// inherits its constructors.
template <typename Self, typename Cases>
class RawEnum : public Cases {
public:
    using Value = typename Cases::Value;
    static constexpr size_t count = std::size(Cases::names);

    constexpr RawEnum(Value value = initialCase()) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<Self, count>& allCases() {
        static const std::array<Self, count> cases = [] {
            std::array<Self, count> all{};
            for (size_t i = 0; i < count; ++i) all[i] = Self(Cases::names[i].value);
            return all;
        }();
        return cases;
    }

    constexpr std::string_view rawValue() const { return rawName(Cases::names, value_); }

    static constexpr std::optional<Self> fromRawValue(std::string_view raw) {
        if (auto value = caseNamed(Cases::names, raw)) return Self(*value);
        return std::nullopt;
    }

private:
    static constexpr Value initialCase() {
        if constexpr (requires { Cases::initial; })
            return Cases::initial;
        else
            return Cases::names[0].value;
    }
    static_assert(isCaseTable(Cases::names), "every case once, in declaration order, each under its own name");

    Value value_;
};

// Hashes a RawEnum by its stored name, for `std::hash` specialisations.
struct RawEnumHash {
    template <typename Enum>
    size_t operator()(Enum value) const noexcept {
        return std::hash<std::string_view>()(value.rawValue());
    }
};

}  // namespace tessik
