/*
 * Derives a shield from a path by seeding a generator with the path's hash and drawing each part
 * in a fixed order. It also writes shields as JSON objects of case names and reads them back.
 * Changing the draw order or any case list changes the shield every path derives, while the order
 * of keys in the JSON does not matter.
 */
#include "realms/realm_identity.h"

#include <vector>

#include "foundation/fnv1a.h"
#include "foundation/json.h"
#include "realms/realm_identity_json.h"
#include "realms/seeded_generator.h"

namespace tessik {

namespace {

// Draws an index below the case count and takes the case at that position, so the order of a case
// list decides which case a seed yields.
template <typename Enum>
Enum drawCase(SeededGenerator& generator) {
    return Enum(static_cast<typename Enum::Value>(generator.random(Enum::count)));
}

template <typename Enum>
Enum decodeCase(const rapidjson::Value& object, const char* key) {
    std::string name = json::getString(object, key);
    auto parsed = Enum::fromRawValue(name);
    // A name that is not exactly a case throws with the key and the name, for example: unknown
    // shape "oval".
    if (!parsed) throw json::DecodeError(std::string("unknown ") + key + " \"" + name + "\"");
    return *parsed;
}

}  // namespace

uint64_t RealmIdentity::pathHash(std::string_view text) { return Fnv1a::hash(text); }

RealmIdentity RealmIdentity::derived(std::string_view path) {
    // The same path bytes give the same seed and so the same sequence of draws on every run.
    SeededGenerator generator(pathHash(path));
    RealmIdentity identity;
    // The draw order is part of every stored map and shield: shape, division,
    // charge, then the two tinctures, then the species.
    identity.shape = drawCase<FieldShape>(generator);
    identity.division = drawCase<Division>(generator);
    identity.charge = drawCase<Charge>(generator);
    identity.primary = drawCase<Tincture>(generator);
    // The secondary tincture is drawn from the eleven tinctures other than the primary, so a
    // derived shield never has both the same.
    std::vector<Tincture> others;
    others.reserve(Tincture::count - 1);
    for (Tincture t : Tincture::allCases())
        if (t != identity.primary) others.push_back(t);
    identity.secondary = others[generator.random(others.size())];
    identity.species = drawCase<Species>(generator);
    return identity;
}

// Keys are written in the order shape, division, primary, secondary, charge, species, which is not
// the draw order; decoding reads them by name.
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
    identity.shape = decodeCase<RealmIdentity::FieldShape>(object, "shape");
    identity.division = decodeCase<RealmIdentity::Division>(object, "division");
    identity.primary = decodeCase<RealmIdentity::Tincture>(object, "primary");
    identity.secondary = decodeCase<RealmIdentity::Tincture>(object, "secondary");
    identity.charge = decodeCase<RealmIdentity::Charge>(object, "charge");
    identity.species = decodeCase<RealmIdentity::Species>(object, "species");
    return identity;
}

}  // namespace tessik
