#pragma once

// Decoding a shield from a parsed document. Include only from .cpp files: it
// brings in RapidJSON.

#include "foundation/json_dom.h"
#include "realms/realm_identity.h"

namespace tessik {

// Throws json::DecodeError when a key is missing or a name is not a case.
RealmIdentity decodeRealmIdentity(const rapidjson::Value& value);

}  // namespace tessik
