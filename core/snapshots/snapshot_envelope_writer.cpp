/*
 * Streams one snapshot object out in pieces of about a megabyte and returns the byte places the
 * index keeps of it, each counted from `at` plus every byte already passed to the output.
 */
#include "snapshots/snapshot_envelope_writer.h"

#include "foundation/json.h"
#include "snapshots/snapshot_json.h"

namespace tessik::SnapshotEnvelopeWriter {

SnapshotStore::IndexedSnapshot writeSnapshot(const ScanSnapshot& snapshot, uint64_t at,
                                             const std::function<void(std::string_view)>& output) {
    uint64_t written = at;
    auto put = [&](std::string_view bytes) {
        output(bytes);
        written += bytes.size();
    };
    SnapshotStore::IndexedSnapshot place;
    place.rootPath = snapshot.rootPath;
    place.id = snapshot.id;
    // What the file will say: whole seconds.
    place.capturedAt = *Date::fromIso8601(snapshot.capturedAt.iso8601());
    place.entryCount = snapshot.entries.size();
    place.begin = written;
    constexpr size_t flushAt = 1 << 20;
    json::Writer w;
    w.buffer().reserve(flushAt + 4096);
    // The buffer is passed on only once it reaches flushAt; if a later record throws, pieces
    // already passed on stay written.
    auto drain = [&] {
        if (w.buffer().size() >= flushAt) {
            put(w.buffer());
            w.buffer().clear();
        }
    };
    w.beginObject();
    w.key(SnapshotJson::Key::id);
    w.string(snapshot.id.uuidString());
    w.key(SnapshotJson::Key::rootPath);
    w.string(snapshot.rootPath);
    w.key(SnapshotJson::Key::capturedAt);
    w.string(snapshot.capturedAt.iso8601());
    w.key(SnapshotJson::Key::entries);
    w.beginArray();
    // Flushed bytes plus the unflushed buffer give the file offset just past "[": with at=100 and
    // a 60-byte head still buffered, entriesBegin is 160. An empty array gives entriesEnd equal to
    // it.
    place.entriesBegin = written + w.buffer().size();
    for (const auto& entry : snapshot.entries) {
        SnapshotJson::writeEntry(w, entry);
        drain();
    }
    place.entriesEnd = written + w.buffer().size();
    w.endArray();
    w.key(SnapshotJson::Key::issues);
    w.beginArray();
    for (const auto& issue : snapshot.issues) {
        SnapshotJson::writeIssue(w, issue);
        drain();
    }
    w.endArray();
    w.key(SnapshotJson::Key::isComplete);
    w.boolean(snapshot.isComplete);
    w.endObject();
    put(w.buffer());
    // One past the object's last byte, taken after the final flush.
    place.end = written;
    return place;
}

}  // namespace tessik::SnapshotEnvelopeWriter
