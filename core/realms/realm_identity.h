#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/raw_enum.h"

namespace tessik {

namespace json {
class Writer;
}

// The parts of a shield. Each case list is in the order the derivation and
// the pickers index it; a case persists as its name.
struct FieldShapeCases {
    enum Value : uint8_t { round, kite, banner, square };
    static constexpr RawCase<Value> names[] = {
        {round, "round"}, {kite, "kite"}, {banner, "banner"}, {square, "square"}};
};

struct DivisionCases {
    enum Value : uint8_t { plain, halved, striped, chevron };
    static constexpr RawCase<Value> names[] = {
        {plain, "plain"}, {halved, "halved"}, {striped, "striped"}, {chevron, "chevron"}};
};

struct ChargeCases {
    enum Value : uint8_t { disk, lantern, tree, mountain, star, tusk, key, acorn };
    static constexpr RawCase<Value> names[] = {{disk, "disk"},         {lantern, "lantern"}, {tree, "tree"},
                                               {mountain, "mountain"}, {star, "star"},       {tusk, "tusk"},
                                               {key, "key"},           {acorn, "acorn"}};
};

struct TinctureCases {
    enum Value : uint8_t { fern, fernDark, blue, yellow, red, ink, terracotta, teal, plum, olive, slate, sand };
    static constexpr RawCase<Value> names[] = {{fern, "fern"},
                                               {fernDark, "fernDark"},
                                               {blue, "blue"},
                                               {yellow, "yellow"},
                                               {red, "red"},
                                               {ink, "ink"},
                                               {terracotta, "terracotta"},
                                               {teal, "teal"},
                                               {plum, "plum"},
                                               {olive, "olive"},
                                               {slate, "slate"},
                                               {sand, "sand"}};
};

struct SpeciesCases {
    enum Value : uint8_t { kobbin, dragon, fairy, human, wizard };
    static constexpr RawCase<Value> names[] = {
        {kobbin, "kobbin"}, {dragon, "dragon"}, {fairy, "fairy"}, {human, "human"}, {wizard, "wizard"}};
};

// A realm's heraldic shield. Unless the user repaints it, it follows from the
// realm's path alone, so a path has the same shield on every run and machine.
// Raw values are exact names only: no trimming, no case folding.
struct RealmIdentity {
    struct FieldShape : RawEnum<FieldShape, FieldShapeCases> {
        using RawEnum::RawEnum;
    };
    struct Division : RawEnum<Division, DivisionCases> {
        using RawEnum::RawEnum;
    };
    struct Charge : RawEnum<Charge, ChargeCases> {
        using RawEnum::RawEnum;
    };
    struct Tincture : RawEnum<Tincture, TinctureCases> {
        using RawEnum::RawEnum;
    };
    struct Species : RawEnum<Species, SpeciesCases> {
        using RawEnum::RawEnum;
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
