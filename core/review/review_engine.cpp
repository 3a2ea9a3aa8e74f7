#include "review/review_engine.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/byte_format.h"
#include "foundation/saturating.h"
#include "foundation/text.h"
#include "review/path_filter.h"

namespace tessik::ReviewEngine {

// ---- Same-size index ------------------------------------------------------

struct SameSizeIndex::Impl {
    std::unordered_set<std::string> keys;
};

namespace {
std::string sizeKey(std::string_view relativePath, int64_t allocatedSize) {
    std::string key;
    key.reserve(relativePath.size() + 21);
    key.append(relativePath);
    key += '|';
    key += std::to_string(allocatedSize);
    return key;
}
}  // namespace

SameSizeIndex::SameSizeIndex() : impl_(std::make_unique<Impl>()) {}
SameSizeIndex::~SameSizeIndex() = default;
SameSizeIndex::SameSizeIndex(SameSizeIndex&&) noexcept = default;
SameSizeIndex& SameSizeIndex::operator=(SameSizeIndex&&) noexcept = default;

void SameSizeIndex::add(std::string_view relativePath, int64_t allocatedSize) {
    impl_->keys.insert(sizeKey(relativePath, allocatedSize));
}

bool SameSizeIndex::contains(std::string_view relativePath, int64_t allocatedSize) const {
    return impl_->keys.count(sizeKey(relativePath, allocatedSize)) != 0;
}

bool SameSizeIndex::empty() const { return impl_->keys.empty(); }

namespace {

// ---- Small helpers ----------------------------------------------------------

ReviewFinding makeFinding(const FileUrl& root, const SnapshotEntry& entry, ReviewFinding::Reason reason,
                          std::optional<int64_t> byteDelta, std::string explanation, double confidence) {
    std::string id;
    id.reserve(reason.rawValue().size() + 1 + entry.relativePath().size());
    id.append(reason.rawValue());
    id += ':';
    id += entry.relativePath();
    return ReviewFinding{std::move(id), root.appending(entry.relativePath()), entry.allocatedSize, byteDelta,
                         reason,        std::move(explanation),             confidence};
}

// A name split the way path-string operations split it: a leading dot starts a
// hidden name, not an extension; a trailing dot is an empty extension.
struct NameParts {
    std::string_view stem;
    std::string_view ext;
};

NameParts splitName(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string_view lastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where " (digits)" starts when `stem` ends with it: a space, "(", one or more
// ASCII digits, ")" and nothing after. npos otherwise.
size_t copySuffixStart(std::string_view stem) {
    size_t n = stem.size();
    if (n < 4 || stem[n - 1] != ')') return std::string_view::npos;
    size_t i = n - 1;
    while (i > 0 && stem[i - 1] >= '0' && stem[i - 1] <= '9') --i;
    if (i == n - 1 || i < 2 || stem[i - 1] != '(' || stem[i - 2] != ' ') return std::string_view::npos;
    return i - 2;
}

struct CopyName {
    std::string base;
    std::string siblingPath;
};

std::optional<CopyName> copyName(std::string_view relativePath) {
    // Most names hold no ")" at all.
    if (relativePath.find(')') == std::string_view::npos) return std::nullopt;
    std::string_view name = lastComponent(relativePath);
    NameParts parts = splitName(name);
    size_t start = copySuffixStart(parts.stem);
    if (start == std::string_view::npos) return std::nullopt;
    CopyName copy;
    copy.base.assign(parts.stem.substr(0, start));
    if (!parts.ext.empty()) {
        copy.base += '.';
        copy.base.append(parts.ext);
    }
    size_t slash = relativePath.rfind('/');
    if (slash == std::string_view::npos) {
        copy.siblingPath = copy.base;
    } else {
        copy.siblingPath.assign(relativePath.substr(0, slash + 1));
        copy.siblingPath += copy.base;
    }
    return copy;
}

// ---- Cache locations --------------------------------------------------------

// Whether a component that follows a "/" is "node_modules" or ".build": the
// same as holding "/node_modules/" or ending with "/node_modules" (and so for
// ".build"), in one pass.
bool hasBuildComponent(std::string_view p) {
    for (size_t slash = p.find('/'); slash != std::string_view::npos;) {
        size_t start = slash + 1;
        size_t next = p.find('/', start);
        size_t length = (next == std::string_view::npos ? p.size() : next) - start;
        if ((length == 12 && p[start] == 'n' && p.substr(start, 12) == "node_modules") ||
            (length == 6 && p[start] == '.' && p.substr(start, 6) == ".build"))
            return true;
        slash = next;
    }
    return false;
}

bool isCacheLocationNormalised(std::string_view p) {
    return p.starts_with("Library/Caches/") || p.starts_with("Library/Developer/Xcode/DerivedData/") ||
           p.starts_with(".cache/") || p == ".gradle/caches" || p.starts_with(".gradle/caches/") ||
           hasBuildComponent(p);
}

// Backslashes count as separators for these tests only.
bool isCacheLocation(std::string_view relativePath) {
    if (relativePath.find('\\') == std::string_view::npos) return isCacheLocationNormalised(relativePath);
    std::string p(relativePath);
    std::replace(p.begin(), p.end(), '\\', '/');
    return isCacheLocationNormalised(p);
}

// For a path without backslashes that passes the location test: the length
// of its shortest prefix, cut at a "/" or at the end, that passes it too. Every
// longer such prefix passes as well, so shorter ones need no look-up.
size_t shortestCachePrefix(std::string_view p) {
    auto cutAtOrAfter = [p](size_t from) {
        size_t slash = p.find('/', from);
        return slash == std::string_view::npos ? p.size() : slash;
    };
    size_t best = p.size();
    for (std::string_view anchor : {"Library/Caches/", "Library/Developer/Xcode/DerivedData/", ".cache/"})
        if (p.starts_with(anchor)) best = std::min(best, cutAtOrAfter(anchor.size()));
    if (p == ".gradle/caches" || p.starts_with(".gradle/caches/")) best = std::min(best, size_t(14));
    for (size_t slash = p.find('/'); slash != std::string_view::npos && slash < best;) {
        size_t end = cutAtOrAfter(slash + 1);
        std::string_view component = p.substr(slash + 1, end - slash - 1);
        if (component == "node_modules" || component == ".build") return std::min(best, end);
        slash = end < p.size() ? end : std::string_view::npos;
    }
    return best;
}

size_t depthOf(std::string_view path) {
    size_t depth = 0;
    bool inComponent = false;
    for (char c : path) {
        if (c == '/') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++depth;
        }
    }
    return depth;
}

// Calls `f(prefix, slash)` for every prefix of `path` that ends just before a "/",
// shortest first, until `f` returns true.
template <class F>
bool anySlashPrefix(std::string_view path, F&& f) {
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        if (f(path.substr(0, slash), slash)) return true;
    return false;
}

// ---- The four rules ---------------------------------------------------------

// What one pass over the entries gathers for the rules. The entries' paths lie
// all over the heap, so each is read once, here, however many rules need it.
struct EntryPass {
    std::vector<uint64_t> fingerprints;  // per entry
    std::vector<const SnapshotEntry*> copies;
    std::vector<std::string> siblings;  // per copy
    std::vector<const SnapshotEntry*> installers;
    std::vector<const SnapshotEntry*> cacheCandidates;
};

using DeltaEntries = std::unordered_map<std::string_view, const SnapshotEntry*>;

EntryPass passOverEntries(std::span<const SnapshotEntry> entries, const std::vector<SnapshotDelta>& deltas,
                          Date now, DeltaEntries& deltaEntries) {
    // The path map is only ever asked about delta paths, so it holds only those;
    // the filter spares most entries a hash when few paths changed.
    PathFilter deltaFilter(deltas.size());
    deltaEntries.reserve(deltas.size());
    for (const auto& d : deltas) {
        deltaEntries.emplace(d.relativePath, nullptr);
        deltaFilter.add(d.relativePath);
    }
    EntryPass pass;
    pass.fingerprints.resize(entries.size());
    constexpr size_t prefetchDistance = 64;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Fetch a path a few entries ahead, so its bytes are there when needed.
        if (i + prefetchDistance < entries.size()) {
            std::string_view ahead = entries[i + prefetchDistance].relativePath();
            __builtin_prefetch(ahead.data());
            __builtin_prefetch(ahead.data() + (ahead.empty() ? 0 : ahead.size() - 1));
        }
        const SnapshotEntry& e = entries[i];
        uint64_t fingerprint = pass.fingerprints[i] = PathFilter::fingerprint(e.relativePath());
        if (!deltas.empty() && deltaFilter.mayContainFingerprint(fingerprint)) {
            auto it = deltaEntries.find(e.relativePath());
            // A path listed twice: the first entry stands for it.
            if (it != deltaEntries.end() && !it->second) it->second = &e;
        }
        if (!e.isDirectory) {
            if (auto copy = copyName(e.relativePath())) {
                pass.copies.push_back(&e);
                pass.siblings.push_back(std::move(copy->siblingPath));
            }
            if (e.kind == FileKind::installer && e.modifiedAt &&
                now.timeIntervalSince(*e.modifiedAt) >= oldInstallerAgeSeconds)
                pass.installers.push_back(&e);
        }
        if (isCacheLocation(e.relativePath())) pass.cacheCandidates.push_back(&e);
    }
    return pass;
}

void rapidGrowthFindings(const FileUrl& root, const std::vector<SnapshotDelta>& deltas,
                         const DeltaEntries& deltaEntries, std::vector<ReviewFinding>& out) {
    auto fileFor = [&deltaEntries](const SnapshotDelta& d) -> const SnapshotEntry* {
        const SnapshotEntry* e = deltaEntries.find(d.relativePath)->second;
        return e && !e->isDirectory ? e : nullptr;
    };

    int64_t totalGrowth = 0;
    for (const auto& d : deltas)
        if (fileFor(d)) totalGrowth = saturatingAdd(totalGrowth, std::max<int64_t>(saturatingSubtract(d.currentBytes, d.previousBytes), 0));

    for (const auto& d : deltas) {
        int64_t growth = saturatingSubtract(d.currentBytes, d.previousBytes);
        if (growth <= 0) continue;
        const SnapshotEntry* e = fileFor(d);
        if (!e) continue;
        bool qualifies = growth > rapidGrowthBytes - 1 ||
                         (totalGrowth >= 1 && double(growth) / double(totalGrowth) >= rapidGrowthShare);
        if (!qualifies) continue;
        out.push_back(makeFinding(root, *e, ReviewFinding::Reason::rapidGrowth, growth,
                                  "This item grew by " + ByteFormat::string(growth) + " since the previous patrol.",
                                  rapidGrowthConfidence));
    }
}

void duplicateDownloadFindings(const FileUrl& root, std::span<const SnapshotEntry> entries, const EntryPass& pass,
                               std::vector<ReviewFinding>& out) {
    if (pass.copies.empty()) return;
    // Only the siblings that copy-named files ask for can matter, so the index
    // holds just those instead of every file of the realm.
    std::unordered_set<std::string_view> wanted(pass.siblings.begin(), pass.siblings.end());
    PathFilter filter(pass.siblings.size());
    for (const auto& s : pass.siblings) filter.add(s);
    SameSizeIndex index;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!filter.mayContainFingerprint(pass.fingerprints[i])) continue;
        const SnapshotEntry& e = entries[i];
        if (!e.isDirectory && wanted.count(e.relativePath())) index.add(e.relativePath(), e.allocatedSize);
    }
    for (const SnapshotEntry* e : pass.copies)
        if (auto finding = duplicateDownloadFinding(*e, index, root)) out.push_back(std::move(*finding));
}

void oldInstallerFindings(const FileUrl& root, const EntryPass& pass, std::vector<ReviewFinding>& out) {
    for (const SnapshotEntry* e : pass.installers)
        out.push_back(makeFinding(root, *e, ReviewFinding::Reason::oldInstaller, std::nullopt,
                                  "This installer has not changed in more than 30 days. Review it if the app is "
                                  "already installed.",
                                  oldInstallerConfidence));
}

void regenerableCacheFindings(const FileUrl& root, const EntryPass& pass, std::vector<ReviewFinding>& out) {
    struct Candidate {
        const SnapshotEntry* entry;
        size_t depth;
        std::string key;
    };
    if (pass.cacheCandidates.empty()) return;

    // A candidate below a shallower candidate is left out by the outermost walk
    // whatever else is kept (that candidate, or whatever left it out, lies above
    // this one too), so dropping those first changes nothing and spares the sort
    // the whole inside of every cache folder.
    std::vector<Candidate> candidates;
    {
        std::unordered_set<std::string_view> all;
        all.reserve(pass.cacheCandidates.size());
        for (const SnapshotEntry* e : pass.cacheCandidates) all.insert(e->relativePath());
        for (const SnapshotEntry* e : pass.cacheCandidates) {
            std::string_view path = e->relativePath();
            // Only prefixes that pass the location test can be candidates.
            size_t from = path.find('\\') == std::string_view::npos ? shortestCachePrefix(path) : 0;
            bool inside = anySlashPrefix(path, [&](std::string_view prefix, size_t slash) {
                if (slash < from) return false;
                bool shallower = path.find_first_not_of('/', slash) != std::string_view::npos;
                return shallower && all.count(prefix) != 0;
            });
            if (!inside) candidates.push_back({e, depthOf(path), {}});
        }
    }

    for (auto& c : candidates) c.key = Text::standardSortKey(c.entry->relativePath());
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.depth != b.depth) return a.depth < b.depth;
        return Text::compareWithSortKeys(a.key, a.entry->relativePath(), b.key, b.entry->relativePath()) < 0;
    });

    std::unordered_set<std::string_view> kept;
    for (const auto& c : candidates) {
        std::string_view path = c.entry->relativePath();
        if (anySlashPrefix(path, [&kept](std::string_view prefix, size_t) { return kept.count(prefix) != 0; }))
            continue;
        kept.insert(path);
        out.push_back(makeFinding(root, *c.entry, ReviewFinding::Reason::regenerableCache, std::nullopt,
                                  "This is in a known cache or build location and can usually be regenerated by "
                                  "its app.",
                                  regenerableCacheConfidence));
    }
}

}  // namespace

std::optional<ReviewFinding> duplicateDownloadFinding(const SnapshotEntry& file, const SameSizeIndex& index,
                                                      const FileUrl& root) {
    auto copy = copyName(file.relativePath());
    if (!copy) return std::nullopt;
    if (index.empty() || !index.contains(copy->siblingPath, file.allocatedSize)) return std::nullopt;
    return makeFinding(root, file, ReviewFinding::Reason::duplicateDownload, std::nullopt,
                       "A same-size sibling named " + copy->base + " exists beside this browser-style duplicate.",
                       duplicateDownloadConfidence);
}

std::vector<ReviewFinding> findings(const FileUrl& root, const SnapshotEntries& entries,
                                    const std::vector<SnapshotDelta>& deltas, Date now) {
    DeltaEntries deltaEntries;
    EntryPass pass = passOverEntries(entries, deltas, now, deltaEntries);
    std::vector<ReviewFinding> all;
    rapidGrowthFindings(root, deltas, deltaEntries, all);
    duplicateDownloadFindings(root, entries, pass, all);
    oldInstallerFindings(root, pass, all);
    regenerableCacheFindings(root, pass, all);

    // One finding per item: a later one replaces an earlier only with a strictly
    // higher confidence.
    std::vector<ReviewFinding> merged;
    merged.reserve(all.size());
    std::unordered_map<FileUrl, size_t, FileUrlHash> byUrl;
    byUrl.reserve(all.size());
    for (auto& f : all) {
        auto [it, inserted] = byUrl.emplace(f.url, merged.size());
        if (inserted)
            merged.push_back(std::move(f));
        else if (f.confidence > merged[it->second].confidence)
            merged[it->second] = std::move(f);
    }

    struct Keyed {
        std::string key;
        ReviewFinding* finding;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(merged.size());
    for (auto& f : merged) keyed.push_back({Text::standardSortKey(f.url.path()), &f});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.finding->allocatedSize != b.finding->allocatedSize)
            return a.finding->allocatedSize > b.finding->allocatedSize;
        if (a.finding->confidence != b.finding->confidence) return a.finding->confidence > b.finding->confidence;
        return Text::compareWithSortKeys(a.key, a.finding->url.path(), b.key, b.finding->url.path()) < 0;
    });
    std::vector<ReviewFinding> result;
    result.reserve(keyed.size());
    for (auto& k : keyed) result.push_back(std::move(*k.finding));
    return result;
}

}  // namespace tessik::ReviewEngine
