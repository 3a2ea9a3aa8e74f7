#include "scan/scan_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <tuple>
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
    // A subfolder of the folder shown must still be the folder its row
    // describes when it is listed: one swapped meanwhile (for a link, say)
    // reads as gone rather than showing what lies elsewhere.
    std::optional<platform::FolderIdentity> expected;
    for (const ScanNode& node : nodes_) {
        if (node.entry_.isDirectory && !node.entry_.isSymlink && node.entry_.id == directory) {
            expected = platform::FolderIdentity{node.entry_.deviceID, node.entry_.mountID, node.entry_.inode};
            break;
        }
    }
    currentDirectory_ = directory;
    loadNodes(directory, expected);
    notify(changes | nodesChanged | listingChanged, refreshOrder());
}

void ScanSession::goBack() {
    if (breadcrumbs_.empty()) {
        notify(breadcrumbsChanged, false);
        return;
    }
    currentDirectory_ = breadcrumbs_.back();
    breadcrumbs_.pop_back();
    loadNodes(*currentDirectory_);
    notify(breadcrumbsChanged | currentDirectoryChanged | nodesChanged | listingChanged, refreshOrder());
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
    notify(nodesChanged | currentDirectoryChanged | breadcrumbsChanged | listingChanged, refreshOrder());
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
    notify(sortOrderChanged, refreshOrder());
}

void ScanSession::setFilterText(std::string text) {
    filterText_ = std::move(text);
    notify(filterTextChanged, refreshOrder());
}

void ScanSession::cancelAggregates() {
    loadStop_.request_stop();
    loadStop_ = std::stop_source();
}

void ScanSession::loadNodes(const FileUrl& directory, std::optional<platform::FolderIdentity> expected) {
    cancelAggregates();
    const uint64_t generation = ++generation_;
    nodes_ = ScanNodeList();
    listing_ = Listing::loading;
    listingError_.reset();
    executor_->post([lister = lister_, owner = owner_, weak = std::weak_ptr<ScanSession*>(self_), generation,
                     directory, expected, stop = loadStop_.get_token()] {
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
                ListedFolder folder(directory, expected);
                *nodes = ScanNodeList::build(folder.size(), [&]() -> ScanNodeList::Maker {
                    auto fd = std::make_shared<UniqueFd>(folder.openDescriptor());
                    return [&folder, fd](size_t i) { return ScanNode(*fd ? folder.entry(i, fd->get()) : folder.entry(i)); };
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
        notify(listingChanged, false);
        return;
    }
    nodes_ = std::move(nodes);
    listing_ = Listing::listed;
    startAggregates();
    notify(nodesChanged | listingChanged, refreshOrder());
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
    std::vector<uint32_t> changed;
    for (const Shared::Update& update : shared_->takeUpdates()) {
        if (update.generation != generation_ || update.index >= nodes_.size()) continue;
        ScanNode& node = nodes_[update.index];
        const auto now = std::tie(node.progress_, node.aggregate_, node.isComputing_);
        const auto was = std::make_tuple(node.progress_, node.aggregate_, node.isComputing_);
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
        if (now != was) changed.push_back(static_cast<uint32_t>(update.index));
    }
    if (changed.empty()) return;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    Changes changes{nodeSizesChanged, false, {}};
    if (VisibleOrder::dependsOnSize(sortOrder_)) {
        std::vector<uint32_t> previous = order_;
        VisibleOrder::reposition(order_, nodes_, sortOrder_, changed);
        if (order_ != previous) {
            changes.orderChanged = true;
            indexRows();
        }
    }
    for (uint32_t index : changed)
        if (rowOfNode_[index] != hiddenRow) changes.rows.push_back(rowOfNode_[index]);
    std::sort(changes.rows.begin(), changes.rows.end());
    notify(std::move(changes));
}

bool ScanSession::refreshOrder() {
    std::vector<uint32_t> order = VisibleOrder::compute(nodes_, sortOrder_, filterText_);
    if (order == order_ && rowOfNode_.size() == nodes_.size()) return false;
    order_ = std::move(order);
    indexRows();
    return true;
}

void ScanSession::indexRows() {
    rowOfNode_.assign(nodes_.size(), hiddenRow);
    for (size_t row = 0; row < order_.size(); ++row) rowOfNode_[order_[row]] = static_cast<uint32_t>(row);
}

std::optional<size_t> ScanSession::rowOfNode(size_t index) const {
    if (index >= rowOfNode_.size() || rowOfNode_[index] == hiddenRow) return std::nullopt;
    return rowOfNode_[index];
}

std::vector<const ScanNode*> ScanSession::visibleNodes() const {
    std::vector<const ScanNode*> out;
    out.reserve(order_.size());
    for (uint32_t index : order_) out.push_back(&nodes_[index]);
    return out;
}

ScanSession::ObserverId ScanSession::addObserver(Observer observer) {
    ObserverId id = nextObserverId_++;
    observers_.push_back({id, std::make_shared<Observer>(std::move(observer))});
    return id;
}

void ScanSession::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const ObserverSlot& slot) { return slot.id == id; });
}

void ScanSession::notify(Changes changes) {
    // A copy: an observer may add or remove observers; one removed meanwhile is not called.
    std::vector<ObserverSlot> slots = observers_;
    for (const ObserverSlot& slot : slots) {
        bool registered = std::any_of(observers_.begin(), observers_.end(),
                                      [&](const ObserverSlot& s) { return s.id == slot.id; });
        if (registered) (*slot.observer)(changes);
    }
}

}  // namespace tessik
