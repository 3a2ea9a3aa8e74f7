#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

namespace json {
class Writer;
}

// A realm's heraldic shield. Unless the user repaints it, it follows from the
// realm's path alone, so a path has the same shield on every run and machine.
struct RealmIdentity {
    // Each case list is in the order the derivation and the pickers index it;
    // a case persists as its name.
    class FieldShape {
    public:
        enum Value : uint8_t { round, kite, banner, square };
        static constexpr size_t count = 4;
        constexpr FieldShape(Value value = round) : value_(value) {}
        constexpr operator Value() const { return value_; }
        static const std::array<FieldShape, count>& allCases();
        std::string_view rawValue() const;
        // Exact names only: no trimming, no case folding.
        static std::optional<FieldShape> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    class Division {
    public:
        enum Value : uint8_t { plain, halved, striped, chevron };
        static constexpr size_t count = 4;
        constexpr Division(Value value = plain) : value_(value) {}
        constexpr operator Value() const { return value_; }
        static const std::array<Division, count>& allCases();
        std::string_view rawValue() const;
        static std::optional<Division> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    class Charge {
    public:
        enum Value : uint8_t { disk, lantern, tree, mountain, star, tusk, key, acorn };
        static constexpr size_t count = 8;
        constexpr Charge(Value value = disk) : value_(value) {}
        constexpr operator Value() const { return value_; }
        static const std::array<Charge, count>& allCases();
        std::string_view rawValue() const;
        static std::optional<Charge> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    class Tincture {
    public:
        enum Value : uint8_t { fern, fernDark, blue, yellow, red, ink, terracotta, teal, plum, olive, slate, sand };
        static constexpr size_t count = 12;
        constexpr Tincture(Value value = fern) : value_(value) {}
        constexpr operator Value() const { return value_; }
        static const std::array<Tincture, count>& allCases();
        std::string_view rawValue() const;
        static std::optional<Tincture> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    class Species {
    public:
        enum Value : uint8_t { kobbin, dragon, fairy, human, wizard };
        static constexpr size_t count = 5;
        constexpr Species(Value value = kobbin) : value_(value) {}
        constexpr operator Value() const { return value_; }
        static const std::array<Species, count>& allCases();
        std::string_view rawValue() const;
        static std::optional<Species> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    FieldShape shape;
    Division division;
    Tincture primary;
    Tincture secondary;
    Charge charge;
    Species species;

    RealmIdentity() = default;
    RealmIdentity(FieldShape shape, Division division, Tincture primary, Tincture secondary, Charge charge,
                  Species species)
        : shape(shape), division(division), primary(primary), secondary(secondary), charge(charge), species(species) {}
    // The shield derived from `path`, byte for byte as given (no standardising).
    explicit RealmIdentity(std::string_view path) : RealmIdentity(derived(path)) {}

    static RealmIdentity derived(std::string_view path);
    // FNV-1a 64 of the bytes as they stand; also seeds the territory map.
    static uint64_t pathHash(std::string_view text);

    // The object with the six keys "shape" ... "species", each a case name.
    void encode(json::Writer& writer) const;
    std::string jsonEncoded() const;
    // Keys in any order, all six required, unknown names refused, other keys
    // ignored; throws json::DecodeError.
    static RealmIdentity fromJson(std::string_view text);

    bool operator==(const RealmIdentity& other) const {
        return shape == other.shape && division == other.division && primary == other.primary &&
               secondary == other.secondary && charge == other.charge && species == other.species;
    }
};

}  // namespace tessik
