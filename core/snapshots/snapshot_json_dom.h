#pragma once

// Decoding of the snapshot records from a parsed document. Include only from
// .cpp files: it brings in the RapidJSON headers.

#include "foundation/json_dom.h"
#include "snapshots/snapshot_json.h"

namespace tessik::SnapshotJson {

// All or nothing per record: a required key missing or of the wrong type, an
// unknown kind or reason, a damaged relative path or a negative size throws
// json::DecodeError. Keys not listed are ignored.
SnapshotEntry entryFromJson(const rapidjson::Value& object);
ScanIssue issueFromJson(const rapidjson::Value& object);
ScanSnapshot snapshotFromJson(const rapidjson::Value& object);

}  // namespace tessik::SnapshotJson
