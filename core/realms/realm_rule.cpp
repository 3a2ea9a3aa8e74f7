/*
 * Turns a realm's filing rules into JSON and back, and reduces them to one destination folder per
 * file kind. encode writes each rule with write in list order, decode reads the array back and
 * fails whole on the first bad rule, and folderOverrides is the only step here that applies the
 * twenty-rule cap.
 */
#include "realms/realm_rule.h"

#include "foundation/json_dom.h"

namespace tessik::RealmRules {

std::map<FileKind::Value, std::string> folderOverrides(const std::vector<RealmRule>& rules) {
    std::map<FileKind::Value, std::string> overrides;
    // Rules past the first twenty are dropped even for kinds not seen before: with 25 rules, a
    // kind named only by rule 22 gets no entry.
    size_t n = std::min(rules.size(), maximumRules);
    for (size_t i = 0; i < n; ++i) overrides[rules[i].kind] = rules[i].destinationFolderName;
    return overrides;
}

void write(json::Writer& w, const RealmRule& rule) {
    w.beginObject();
    w.key("id");
    w.string(rule.id.uuidString());
    w.key("kind");
    w.string(rule.kind.rawValue());
    w.key("destinationFolderName");
    w.string(rule.destinationFolderName);
    w.key("applyAfterPatrol");
    w.boolean(rule.applyAfterPatrol);
    w.endObject();
}

std::string encode(const std::vector<RealmRule>& rules) {
    json::Writer w;
    w.beginArray();
    for (const auto& r : rules) write(w, r);
    w.endArray();
    return w.take();
}

// decode keeps every rule it reads, more than twenty and repeated ids included; one bad id or kind
// throws, and no rules are returned then.
std::vector<RealmRule> decode(std::string_view text) {
    auto doc = json::parse(text);
    std::vector<RealmRule> rules;
    for (const auto& item : json::requireArray(doc, "rules").GetArray()) {
        json::requireObject(item, "rule");
        RealmRule rule;
        auto id = Uuid::fromString(json::getString(item, "id"));
        if (!id) throw json::DecodeError("rule id is not a UUID");
        rule.id = *id;
        auto kind = FileKind::fromRawValue(json::getString(item, "kind"));
        if (!kind) throw json::DecodeError("rule kind is not a known kind");
        rule.kind = *kind;
        rule.destinationFolderName = json::getString(item, "destinationFolderName");
        rule.applyAfterPatrol = json::getBool(item, "applyAfterPatrol");
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace tessik::RealmRules
