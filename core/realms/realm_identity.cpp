#include "realms/realm_identity.h"

#include <vector>

#include "foundation/json.h"
#include "realms/realm_identity_json.h"
#include "realms/seeded_generator.h"

namespace tessik {

namespace {

constexpr std::array<std::string_view, RealmIdentity::FieldShape::count> shapeNames = {"round", "kite", "banner",
                                                                                       "square"};
constexpr std::array<std::string_view, RealmIdentity::Division::count> divisionNames = {"plain", "halved", "striped",
                                                                                        "chevron"};
constexpr std::array<std::string_view, RealmIdentity::Charge::count> chargeNames = {
    "disk", "lantern", "tree", "mountain", "star", "tusk", "key", "acorn"};
constexpr std::array<std::string_view, RealmIdentity::Tincture::count> tinctureNames = {
    "fern", "fernDark", "blue", "yellow", "red", "ink", "terracotta", "teal", "plum", "olive", "slate", "sand"};
constexpr std::array<std::string_view, RealmIdentity::Species::count> speciesNames = {"kobbin", "dragon", "fairy",
                                                                                      "human", "wizard"};

template <typename Enum, size_t N>
std::array<Enum, N> makeCases() {
    std::array<Enum, N> cases{};
    for (size_t i = 0; i < N; ++i) cases[i] = Enum(static_cast<typename Enum::Value>(i));
    return cases;
}

template <typename Enum, size_t N>
std::optional<Enum> parseName(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == raw) return Enum(static_cast<typename Enum::Value>(i));
    return std::nullopt;
}

template <typename Enum>
Enum drawCase(SeededGenerator& generator) {
    return Enum(static_cast<typename Enum::Value>(generator.random(Enum::count)));
}

template <typename Enum, size_t N>
Enum decodeCase(const rapidjson::Value& object, const char* key, const std::array<std::string_view, N>& names) {
    std::string name = json::getString(object, key);
    auto parsed = parseName<Enum>(names, name);
    if (!parsed) throw json::DecodeError(std::string("unknown ") + key + " \"" + name + "\"");
    return *parsed;
}

}  // namespace

#define TESSIK_IDENTITY_CASES(Type, names)                                                    \
    const std::array<RealmIdentity::Type, RealmIdentity::Type::count>& RealmIdentity::Type::allCases() { \
        static const auto cases = makeCases<Type, count>();                                   \
        return cases;                                                                         \
    }                                                                                         \
    std::string_view RealmIdentity::Type::rawValue() const { return names[value_]; }          \
    std::optional<RealmIdentity::Type> RealmIdentity::Type::fromRawValue(std::string_view raw) { \
        return parseName<Type>(names, raw);                                                   \
    }

TESSIK_IDENTITY_CASES(FieldShape, shapeNames)
TESSIK_IDENTITY_CASES(Division, divisionNames)
TESSIK_IDENTITY_CASES(Charge, chargeNames)
TESSIK_IDENTITY_CASES(Tincture, tinctureNames)
TESSIK_IDENTITY_CASES(Species, speciesNames)

#undef TESSIK_IDENTITY_CASES

uint64_t RealmIdentity::pathHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

RealmIdentity RealmIdentity::derived(std::string_view path) {
    SeededGenerator generator(pathHash(path));
    RealmIdentity identity;
    // The draw order is part of every stored map and shield: shape, division,
    // charge, then the two tinctures, then the species.
    identity.shape = drawCase<FieldShape>(generator);
    identity.division = drawCase<Division>(generator);
    identity.charge = drawCase<Charge>(generator);
    identity.primary = drawCase<Tincture>(generator);
    std::vector<Tincture> others;
    others.reserve(Tincture::count - 1);
    for (Tincture t : Tincture::allCases())
        if (t != identity.primary) others.push_back(t);
    identity.secondary = others[generator.random(others.size())];
    identity.species = drawCase<Species>(generator);
    return identity;
}

void RealmIdentity::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("shape");
    writer.string(shape.rawValue());
    writer.key("division");
    writer.string(division.rawValue());
    writer.key("primary");
    writer.string(primary.rawValue());
    writer.key("secondary");
    writer.string(secondary.rawValue());
    writer.key("charge");
    writer.string(charge.rawValue());
    writer.key("species");
    writer.string(species.rawValue());
    writer.endObject();
}

std::string RealmIdentity::jsonEncoded() const {
    json::Writer writer;
    encode(writer);
    return writer.take();
}

RealmIdentity RealmIdentity::fromJson(std::string_view text) {
    rapidjson::Document document = json::parse(text);
    return decodeRealmIdentity(document);
}

RealmIdentity decodeRealmIdentity(const rapidjson::Value& value) {
    const rapidjson::Value& object = json::requireObject(value, "identity");
    RealmIdentity identity;
    identity.shape = decodeCase<RealmIdentity::FieldShape>(object, "shape", shapeNames);
    identity.division = decodeCase<RealmIdentity::Division>(object, "division", divisionNames);
    identity.primary = decodeCase<RealmIdentity::Tincture>(object, "primary", tinctureNames);
    identity.secondary = decodeCase<RealmIdentity::Tincture>(object, "secondary", tinctureNames);
    identity.charge = decodeCase<RealmIdentity::Charge>(object, "charge", chargeNames);
    identity.species = decodeCase<RealmIdentity::Species>(object, "species", speciesNames);
    return identity;
}

}  // namespace tessik
