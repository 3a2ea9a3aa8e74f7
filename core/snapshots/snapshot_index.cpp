/*
 * Turns the store's index into a compact binary form and back. The form is the magic line, eight
 * header words of file identity and snapshot count, then for each snapshot five places, the date's
 * bits, the 36-character UUID text and a length-prefixed root path, and last a checksum of all
 * before it. decode accepts only bytes that follow this layout exactly and whose places nest in
 * order within the file size.
 */
#include "snapshots/snapshot_index.h"

#include <cmath>
#include <cstring>

#include "foundation/fnv1a.h"

namespace tessik::SnapshotIndex {

namespace {

constexpr std::string_view indexMagic = "varneth snapshot index 2\n";

uint64_t checksum(std::string_view bytes) { return Fnv1a::hash(bytes, checksumBasis); }

// Appends the value's bytes in host order, so an index reads back only on a machine of the same
// byte order.
void putU64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

std::string encode(const SnapshotStore::Index& index) {
    std::string out(indexMagic);
    const auto& id = index.identity;
    // Signed times are stored as their unsigned bits, and decode casts them back to int64_t.
    for (uint64_t v : {id.device, id.inode, id.size, static_cast<uint64_t>(id.modifiedSeconds),
                       static_cast<uint64_t>(id.modifiedNanoseconds), static_cast<uint64_t>(id.changedSeconds),
                       static_cast<uint64_t>(id.changedNanoseconds), uint64_t(index.snapshots.size())})
        putU64(out, v);
    for (const auto& s : index.snapshots) {
        for (uint64_t v : {s.begin, s.end, s.entriesBegin, s.entriesEnd, s.entryCount}) putU64(out, v);
        // The date goes in as the raw bits of its double, so decode rebuilds exactly the same
        // instant.
        double seconds = s.capturedAt.timeIntervalSinceReferenceDate();
        uint64_t bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        putU64(out, bits);
        out.append(s.id.uuidString());
        putU64(out, s.rootPath.size());
        out.append(s.rootPath);
    }
    // The checksum covers the magic line too, so a changed byte anywhere makes decode refuse the
    // index.
    putU64(out, checksum(out));
    return out;
}

std::optional<SnapshotStore::Index> decode(std::string_view in) {
    if (in.size() < indexMagic.size() + 8 || in.substr(0, indexMagic.size()) != indexMagic) return std::nullopt;
    uint64_t sum;
    std::memcpy(&sum, in.data() + in.size() - 8, 8);
    if (checksum(in.substr(0, in.size() - 8)) != sum) return std::nullopt;
    // Everything between the magic line and the checksum.
    std::string_view rest = in.substr(indexMagic.size(), in.size() - 8 - indexMagic.size());
    auto u64 = [&rest](uint64_t& v) {
        if (rest.size() < 8) return false;
        std::memcpy(&v, rest.data(), 8);
        rest.remove_prefix(8);
        return true;
    };
    SnapshotStore::Index index;
    uint64_t sec, nsec, csec, cnsec, count;
    if (!u64(index.identity.device) || !u64(index.identity.inode) || !u64(index.identity.size) || !u64(sec) ||
        !u64(nsec) || !u64(csec) || !u64(cnsec) || !u64(count))
        return std::nullopt;
    index.identity.modifiedSeconds = static_cast<int64_t>(sec);
    index.identity.modifiedNanoseconds = static_cast<int64_t>(nsec);
    index.identity.changedSeconds = static_cast<int64_t>(csec);
    index.identity.changedNanoseconds = static_cast<int64_t>(cnsec);
    // This is a cheap bound before the loop: each snapshot takes more than one byte, so a count
    // beyond the remaining bytes cannot be met.
    if (count > rest.size()) return std::nullopt;
    uint64_t previousEnd = 0;
    for (uint64_t i = 0; i < count; ++i) {
        SnapshotStore::IndexedSnapshot s;
        uint64_t bits, length;
        if (!u64(s.begin) || !u64(s.end) || !u64(s.entriesBegin) || !u64(s.entriesEnd) || !u64(s.entryCount) ||
            !u64(bits) || rest.size() < 36)
            return std::nullopt;
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        if (!std::isfinite(seconds)) return std::nullopt;
        s.capturedAt = Date(seconds);
        auto id = Uuid::fromString(rest.substr(0, 36));
        if (!id) return std::nullopt;
        s.id = *id;
        rest.remove_prefix(36);
        if (!u64(length) || length > rest.size()) return std::nullopt;
        s.rootPath.assign(rest.substr(0, length));
        rest.remove_prefix(length);
        // The places must lie in order inside the file, entries inside their snapshot.
        if (s.begin < previousEnd || s.begin >= s.end || s.end > index.identity.size || s.entriesBegin <= s.begin ||
            s.entriesBegin > s.entriesEnd || s.entriesEnd >= s.end)
            return std::nullopt;
        // For example, a snapshot at 0..500 with entries at 40..480 passes, and the next one must
        // then begin at 500 or later.
        previousEnd = s.end;
        index.snapshots.push_back(std::move(s));
    }
    // Trailing bytes mean the count and the content disagree.
    if (!rest.empty()) return std::nullopt;
    return index;
}

}  // namespace tessik::SnapshotIndex
