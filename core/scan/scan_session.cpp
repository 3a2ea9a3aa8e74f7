#include "scan/scan_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "foundation/text.h"
#include "scan/listed_folder.h"

namespace tessik {

// What the session's workers hand back to it: totals waiting to be published
// and totals waiting to be forgotten. Guarded by one mutex, never held across
// file-system work.
struct ScanSession::Shared {
    enum class Kind { progress, done, failed };
    struct Update {
        uint64_t generation;
        size_t index;
        Kind kind;
        DirectoryStats stats;
        ScanProgress progress;
    };

    Clock clock;
    std::shared_ptr<OwnerQueue> owner;
    std::weak_ptr<ScanSession*> session;

    std::mutex mutex;
    std::vector<Update> updates;
    bool flushScheduled = false;
    std::optional<std::chrono::steady_clock::time_point> lastFlush;
    bool forgetAll = false;
    std::vector<FileUrl> forget;

    void add(const Update& update) {
        std::chrono::milliseconds delay{0};
        {
            std::lock_guard lock(mutex);
            // A newer report of the same walk replaces one not yet published.
            if (update.kind == Kind::progress && !updates.empty()) {
                Update& last = updates.back();
                if (last.kind == Kind::progress && last.generation == update.generation && last.index == update.index) {
                    last.progress = update.progress;
                    return;
                }
            }
            updates.push_back(update);
            if (flushScheduled) return;
            flushScheduled = true;
            if (lastFlush) {
                auto since = clock() - *lastFlush;
                if (since < publishInterval)
                    delay = std::chrono::ceil<std::chrono::milliseconds>(publishInterval - since);
            }
        }
        owner->post(
            [weak = session] {
                if (auto self = weak.lock()) (*self)->applyBatch();
            },
            delay);
    }

    std::vector<Update> takeUpdates() {
        std::lock_guard lock(mutex);
        flushScheduled = false;
        lastFlush = clock();
        return std::exchange(updates, {});
    }

    void applyForgetting(ScanEngine& engine) {
        bool all;
        std::vector<FileUrl> items;
        {
            std::lock_guard lock(mutex);
            all = std::exchange(forgetAll, false);
            items = std::exchange(forget, {});
        }
        if (all) engine.invalidate();
        for (const FileUrl& item : items) {
            FileUrl url = item.standardized();
            engine.invalidateTree(url);
            while (url.path() != "/") {
                url = url.deletingLastPathComponent();
                engine.invalidate(url.withDirectoryMark(true));
                engine.invalidate(url.withDirectoryMark(false));
            }
        }
    }
};

namespace {

void runTotals(const std::shared_ptr<ScanSession::Shared>& shared, ScanEngine& engine, uint64_t generation,
               const std::vector<std::pair<size_t, FileUrl>>& folders, std::stop_token stop) {
    using Shared = ScanSession::Shared;
    for (const auto& [index, url] : folders) {
        if (stop.stop_requested()) return;
        shared->applyForgetting(engine);
        Shared::Update update{generation, index, Shared::Kind::done, {}, {}};
        try {
            // Copied: clang before 16 cannot capture a structured binding.
            update.stats = engine.aggregate(url, stop, [&, index = index](const ScanProgress& progress) {
                shared->add(Shared::Update{generation, index, Shared::Kind::progress, {}, progress});
            });
        } catch (const Cancelled&) {
            return;
        } catch (...) {
            // A total that cannot be made leaves its row at its last progress.
            update.kind = Shared::Kind::failed;
        }
        shared->add(update);
    }
}

}  // namespace

ScanSession::ScanSession(std::shared_ptr<ScanEngine> engine, std::shared_ptr<WorkExecutor> executor,
                         std::shared_ptr<OwnerQueue> owner, Lister lister, Clock clock)
    : engine_(std::move(engine)),
      executor_(std::move(executor)),
      owner_(std::move(owner)),
      lister_(std::move(lister)),
      shared_(std::make_shared<Shared>()),
      self_(std::make_shared<ScanSession*>(this)) {
    shared_->clock = clock ? std::move(clock) : Clock(std::chrono::steady_clock::now);
    shared_->owner = owner_;
    shared_->session = self_;
}

ScanSession::~ScanSession() { loadStop_.request_stop(); }

void ScanSession::open(const FileUrl& directory) {
    unsigned changes = currentDirectoryChanged;
    if (currentDirectory_ && !(*currentDirectory_ == directory)) {
        breadcrumbs_.push_back(*currentDirectory_);
        changes |= breadcrumbsChanged;
    }
    currentDirectory_ = directory;
    loadNodes(directory);
    notify(changes | nodesChanged | listingChanged);
}

void ScanSession::goBack() {
    if (breadcrumbs_.empty()) {
        notify(breadcrumbsChanged);
        return;
    }
    currentDirectory_ = breadcrumbs_.back();
    breadcrumbs_.pop_back();
    loadNodes(*currentDirectory_);
    notify(breadcrumbsChanged | currentDirectoryChanged | nodesChanged | listingChanged);
}

void ScanSession::reset() {
    cancelAggregates();
    ++generation_;
    nodes_ = ScanNodeList();
    currentDirectory_.reset();
    breadcrumbs_.clear();
    listing_ = Listing::none;
    listingError_.reset();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->forgetAll = true;
        shared_->forget.clear();
    }
    executor_->post([shared = shared_, engine = engine_] { shared->applyForgetting(*engine); });
    notify(nodesChanged | currentDirectoryChanged | breadcrumbsChanged | listingChanged);
}

void ScanSession::invalidate(const std::vector<FileUrl>& items) {
    if (items.empty()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->forget.insert(shared_->forget.end(), items.begin(), items.end());
    }
    executor_->post([shared = shared_, engine = engine_] { shared->applyForgetting(*engine); });
}

void ScanSession::setSortOrder(SortOrder order) {
    sortOrder_ = order;
    notify(sortOrderChanged);
}

void ScanSession::setFilterText(std::string text) {
    filterText_ = std::move(text);
    notify(filterTextChanged);
}

void ScanSession::cancelAggregates() {
    loadStop_.request_stop();
    loadStop_ = std::stop_source();
}

void ScanSession::loadNodes(const FileUrl& directory) {
    cancelAggregates();
    const uint64_t generation = ++generation_;
    nodes_ = ScanNodeList();
    listing_ = Listing::loading;
    listingError_.reset();
    executor_->post([lister = lister_, owner = owner_, weak = std::weak_ptr<ScanSession*>(self_), generation,
                     directory, stop = loadStop_.get_token()] {
        if (stop.stop_requested()) return;
        auto nodes = std::make_shared<ScanNodeList>();
        std::optional<FsError> error;
        try {
            if (lister) {
                std::vector<FileEntry> entries = lister(directory);
                *nodes = ScanNodeList::build(entries.size(), [&] {
                    return [&](size_t i) { return ScanNode(std::move(entries[i])); };
                });
            } else {
                ListedFolder folder(directory);
                *nodes = ScanNodeList::build(folder.size(), [&]() -> ScanNodeList::Maker {
                    auto fd = std::shared_ptr<int>(new int(folder.openDescriptor()), [](int* p) {
                        if (*p >= 0) ::close(*p);
                        delete p;
                    });
                    return [&folder, fd](size_t i) { return ScanNode(*fd >= 0 ? folder.entry(i, *fd) : folder.entry(i)); };
                });
            }
        } catch (const FsError& e) {
            error = e;
        } catch (...) {
            error = FsError::posix(EIO, directory.path());
        }
        // A newer load or the session's end made this listing moot: drop it here, not on the owner's thread.
        if (stop.stop_requested()) return;
        owner->post([weak, generation, nodes, error = std::move(error)]() mutable {
            if (auto self = weak.lock()) (*self)->adoptListing(generation, std::move(*nodes), std::move(error));
        });
    });
}

void ScanSession::adoptListing(uint64_t generation, ScanNodeList nodes, std::optional<FsError> error) {
    if (generation != generation_) return;
    if (error) {
        listing_ = Listing::failed;
        listingError_ = std::move(error);
        notify(listingChanged);
        return;
    }
    nodes_ = std::move(nodes);
    listing_ = Listing::listed;
    startAggregates();
    notify(nodesChanged | listingChanged);
}

void ScanSession::startAggregates() {
    std::vector<std::pair<size_t, FileUrl>> folders;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        ScanNode& node = nodes_[i];
        if (!node.entry_.isDirectory) continue;
        node.isComputing_ = true;
        folders.emplace_back(i, node.entry_.id);
    }
    if (folders.empty()) return;
    executor_->post([shared = shared_, engine = engine_, generation = generation_, folders = std::move(folders),
                     stop = loadStop_.get_token()] { runTotals(shared, *engine, generation, folders, stop); });
}

void ScanSession::applyBatch() {
    bool changed = false;
    for (const Shared::Update& update : shared_->takeUpdates()) {
        if (update.generation != generation_ || update.index >= nodes_.size()) continue;
        ScanNode& node = nodes_[update.index];
        switch (update.kind) {
            case Shared::Kind::progress:
                node.progress_ = update.progress;
                break;
            case Shared::Kind::done:
                node.aggregate_ = update.stats;
                node.isComputing_ = false;
                break;
            case Shared::Kind::failed:
                node.isComputing_ = false;
                break;
        }
        changed = true;
    }
    if (changed) notify(nodeSizesChanged);
}

std::vector<const ScanNode*> ScanSession::visibleNodes() const {
    std::vector<uint32_t> kept;
    kept.reserve(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (filterText_.empty() || Text::localizedCaseInsensitiveContains(nodes_[i].displayName(), filterText_))
            kept.push_back(static_cast<uint32_t>(i));

    // Each order sorts small records holding its key, not the large nodes, so
    // that a sort of 100,000 rows stays within the cache. The index breaks
    // ties, which keeps listing order as a stable sort would.
    struct Row {
        int64_t key;
        uint32_t index;
    };
    std::vector<Row> rows;
    rows.reserve(kept.size());
    switch (sortOrder_) {
        case SortOrder::sizeDescending:
        case SortOrder::sizeAscending: {
            const bool descending = sortOrder_ == SortOrder::sizeDescending;
            for (uint32_t i : kept) rows.push_back({nodes_[i].displaySize(), i});
            std::sort(rows.begin(), rows.end(), [descending](const Row& a, const Row& b) {
                if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
                return a.index < b.index;
            });
            break;
        }
        case SortOrder::name: {
            // The first sixteen bytes of each sort key, as two unsigned numbers,
            // settle most comparisons without leaving the records.
            struct Named {
                uint64_t high, low;
                uint32_t index;
            };
            auto word = [](std::string_view key, size_t from) {
                uint64_t w = 0;
                for (size_t b = from; b < from + 8; ++b) w = (w << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
                return w;
            };
            std::vector<Named> named;
            named.reserve(kept.size());
            for (uint32_t i : kept) {
                const std::string& key = nodes_[i].sortKey();
                named.push_back({word(key, 0), word(key, 8), i});
            }
            std::sort(named.begin(), named.end(), [this](const Named& a, const Named& b) {
                if (a.high != b.high) return a.high < b.high;
                if (a.low != b.low) return a.low < b.low;
                const ScanNode& na = nodes_[a.index];
                const ScanNode& nb = nodes_[b.index];
                int c = Text::compareWithSortKeys(na.sortKey(), na.displayName(), nb.sortKey(), nb.displayName());
                return c != 0 ? c < 0 : a.index < b.index;
            });
            std::vector<const ScanNode*> out;
            out.reserve(named.size());
            for (const Named& n : named) out.push_back(&nodes_[n.index]);
            return out;
        }
        case SortOrder::oldForgotten: {
            // Large rows first, then by the date last opened, earliest first, undated last.
            struct Dated {
                bool small;
                bool undated;
                double date;
                uint32_t index;
            };
            std::vector<Dated> dated;
            dated.reserve(kept.size());
            for (uint32_t i : kept) {
                const ScanNode& node = nodes_[i];
                const auto& opened = node.entry().dateLastOpened;
                dated.push_back({node.displaySize() < largeNodeBytes, !opened,
                                 opened ? opened->timeIntervalSinceReferenceDate() : 0.0, i});
            }
            std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
                if (a.small != b.small) return b.small;
                if (a.undated != b.undated) return b.undated;
                if (!a.undated && a.date != b.date) return a.date < b.date;
                return a.index < b.index;
            });
            std::vector<const ScanNode*> out;
            out.reserve(dated.size());
            for (const Dated& d : dated) out.push_back(&nodes_[d.index]);
            return out;
        }
    }
    std::vector<const ScanNode*> out;
    out.reserve(rows.size());
    for (const Row& row : rows) out.push_back(&nodes_[row.index]);
    return out;
}

void ScanSession::notify(unsigned changes) {
    if (observer_) observer_(changes);
}

}  // namespace tessik
