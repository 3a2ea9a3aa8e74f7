#pragma once

// Strict reading of small JSON files through a RapidJSON document. Include only
// from .cpp files: the RapidJSON headers stay out of widely included headers.
// Only the core's own sources and its tests may include it (and the headers
// built on it); the application gets a clear error instead of RapidJSON.
#ifndef TESSIK_CORE_JSON_DOM
#error "foundation/json_dom.h is private to the core: include it only from core/ sources and core tests"
#endif

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.h"

namespace tessik::json {

// Every reader of ours parses with these flags: numbers come as text and are
// converted by numberFromText.
constexpr unsigned parseFlags =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// Parses the whole text, validating UTF-8; throws DecodeError.
rapidjson::Document parse(std::string_view text);

const rapidjson::Value& requireObject(const rapidjson::Value& value, const char* what = "value");
const rapidjson::Value& requireArray(const rapidjson::Value& value, const char* what = "value");
const rapidjson::Value& requireMember(const rapidjson::Value& object, const char* key);

std::string getString(const rapidjson::Value& object, const char* key);
int64_t getInt64(const rapidjson::Value& object, const char* key);
double getDouble(const rapidjson::Value& object, const char* key);
bool getBool(const rapidjson::Value& object, const char* key);

// Absent or null gives nothing; present with the wrong type throws.
std::optional<std::string> optionalString(const rapidjson::Value& object, const char* key);
std::optional<int64_t> optionalInt64(const rapidjson::Value& object, const char* key);
std::optional<double> optionalDouble(const rapidjson::Value& object, const char* key);
std::optional<bool> optionalBool(const rapidjson::Value& object, const char* key);

std::string asString(const rapidjson::Value& value);

}  // namespace tessik::json
