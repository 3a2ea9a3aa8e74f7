#include "scan/scan_session.h"

#include <fcntl.h>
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

// The root, then each name below it. A step whose folder was never opened
// takes any folder found there, but never a link.
struct ScanSession::Route {
    struct Step {
        std::string name;
        std::optional<platform::FolderIdentity> identity;
    };
    std::string root;
    // Absent when the root itself is opened: it is taken as given.
    std::optional<platform::FolderIdentity> rootIdentity;
    // The root's grant: the folder at the root's path must be this one.
    std::optional<platform::GrantedIdentity> granted;
    std::vector<Step> steps;
};

namespace {

struct Reached {
    platform::Directory dir;
    platform::FolderIdentity identity;
};

platform::FolderIdentity identityOf(const platform::Directory& dir, const std::string& path) {
    platform::ItemStat st;
    if (!dir.stat(st)) throw FsError::posix(errno, path);
    return {st.device, st.mountId, st.inode};
}

// Errors name `path`, the folder asked for, whichever step failed.
Reached reach(const ScanSession::Route& route, const std::string& path) {
    int fd = ::open(route.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FsError::posix(errno, path);
    platform::Directory dir = platform::Directory::adopt(fd, path);
    // Another folder (or a link to one) in the granted folder's place shows
    // nothing; one that cannot be told says why.
    if (route.granted) {
        bool granted = false;
        try {
            granted = route.granted->verify(dir.fd());
        } catch (const FsError& error) {
            throw FsError::posix(error.code(), path);
        }
        if (!granted) throw FsError::posix(ENOENT, path);
    }
    platform::FolderIdentity identity = identityOf(dir, path);
    if (route.rootIdentity && identity != *route.rootIdentity) throw FsError::posix(ENOENT, path);
    for (const ScanSession::Route::Step& step : route.steps) {
        if (step.identity) {
            dir = platform::Directory::openExpected(dir.fd(), step.name.c_str(), *step.identity, path);
            identity = *step.identity;
            continue;
        }
        int next = ::openat(dir.fd(), step.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        // A link reads as gone, like any folder swapped for one.
        if (next < 0) throw FsError::posix(errno == ELOOP ? ENOENT : errno, path);
        dir = platform::Directory::adopt(next, path);
        identity = identityOf(dir, path);
    }
    return {std::move(dir), identity};
}

struct TotalFolder {
    size_t index;
    FileUrl url;
    platform::FolderIdentity identity;
};

void runTotals(const std::shared_ptr<ScanSession::Shared>& shared, ScanEngine& engine, uint64_t generation,
               const std::vector<TotalFolder>& folders, const std::shared_ptr<const UniqueFd>& parent,
               std::stop_token stop) {
    using Shared = ScanSession::Shared;
    for (const TotalFolder& folder : folders) {
        const size_t index = folder.index;
        if (stop.stop_requested()) return;
        shared->applyForgetting(engine);
        Shared::Update update{generation, index, Shared::Kind::done, {}, {}};
        try {
            // Each subfolder is opened through the listed folder, as the listing showed it
            // (a made-up listing has no folder to open it through).
            std::optional<ScanEngine::Origin> origin;
            if (parent) origin = ScanEngine::Origin{parent, folder.identity};
            update.stats = engine.aggregate(
                folder.url, stop,
                [&](const ScanProgress& progress) {
                    shared->add(Shared::Update{generation, index, Shared::Kind::progress, {}, progress});
                },
                origin);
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

void ScanSession::open(const FileUrl& directory) { openFolder(directory, false); }

void ScanSession::openRoot(const FileUrl& root) { openFolder(root, true); }

void ScanSession::openFolder(const FileUrl& directory, bool asRoot) {
    unsigned changes = currentDirectoryChanged;
    const FileUrl folder = directory.standardized();
    const bool sameRoot = !asRoot ? root_ && PathText::isInside(folder.path(), root_->path())
                                  : root_ && root_->path() == folder.path();
    if (!sameRoot) {
        // Back goes back through the folders of the root shown alone: under
        // another root they would be listed as if they were its own.
        if (!breadcrumbs_.empty()) changes |= breadcrumbsChanged;
        breadcrumbs_.clear();
        root_ = folder;
    } else if (currentDirectory_ && !(*currentDirectory_ == directory)) {
        breadcrumbs_.push_back(*currentDirectory_);
        changes |= breadcrumbsChanged;
    }
    // A subfolder of the folder shown must still be the folder its row
    // describes when it is listed: one swapped meanwhile (for a link, say)
    // reads as gone rather than showing what lies elsewhere.
    std::optional<platform::FolderIdentity> shown;
    for (const uint32_t i : folders_) {
        const ScanNode& node = nodes_[i];
        if (!node.entry_.isSymlink && node.entry_.id == directory) {
            shown = platform::FolderIdentity{node.entry_.deviceID, node.entry_.mountID, node.entry_.inode};
            break;
        }
    }
    currentDirectory_ = directory;
    loadNodes(directory, routeTo(folder.path(), shown));
    notify(changes | nodesChanged | listingChanged, refreshOrder());
}

void ScanSession::goBack() {
    if (breadcrumbs_.empty()) {
        notify(breadcrumbsChanged, false);
        return;
    }
    // Every folder on the stack lies in the root shown, which stays.
    currentDirectory_ = breadcrumbs_.back();
    breadcrumbs_.pop_back();
    const std::string folder = currentDirectory_->standardized().path();
    loadNodes(*currentDirectory_, routeTo(folder, std::nullopt));
    notify(breadcrumbsChanged | currentDirectoryChanged | nodesChanged | listingChanged, refreshOrder());
}

void ScanSession::forgetHistory(const std::function<bool(const FileUrl& root)>& dropped) {
    if (breadcrumbs_.empty() || !dropped(*root_)) return;
    breadcrumbs_.clear();
    notify(breadcrumbsChanged, false);
}

void ScanSession::reload() {
    if (!currentDirectory_) return;
    const std::string folder = currentDirectory_->standardized().path();
    // Reached afresh from the root, as the folder stands now; one swapped for
    // a link since reads as gone, as it would when opened.
    loadNodes(*currentDirectory_, routeTo(folder, std::nullopt), true);
    notify(listingChanged, false);
}

ScanSession::Route ScanSession::routeTo(const std::string& folder,
                                        const std::optional<platform::FolderIdentity>& shown) const {
    Route route;
    route.root = root_->path();
    // From the granted folder the root lies in, as its grant records it now,
    // checked, then by name. A root no grant covers is held to no folder.
    if (grants_) {
        const std::optional<platform::GrantedFolder> granted = grants_(*root_);
        const std::string grantedPath = granted ? granted->folder.standardized().path() : std::string();
        if (granted && PathText::isInside(root_->path(), grantedPath)) {
            route.root = grantedPath;
            route.granted = granted->identity;
        } else {
            route.granted = platform::GrantedIdentity::none();
        }
    }
    const std::optional<std::string> relative = PathText::relativePath(folder, route.root);
    if (!relative || relative->empty()) return route;
    auto seen = [&](const std::string& path) -> std::optional<platform::FolderIdentity> {
        auto it = seen_.find(path);
        if (it == seen_.end()) return std::nullopt;
        return it->second;
    };
    route.rootIdentity = seen(route.root);
    std::string path = route.root;
    size_t start = 0;
    while (start <= relative->size()) {
        size_t end = relative->find('/', start);
        if (end == std::string::npos) end = relative->size();
        std::string name = relative->substr(start, end - start);
        path = PathText::join(path, name);
        route.steps.push_back({std::move(name), seen(path)});
        start = end + 1;
    }
    if (shown) route.steps.back().identity = shown;
    return route;
}

void ScanSession::reset() {
    cancelAggregates();
    ++generation_;
    dropNodes();
    currentDirectory_.reset();
    breadcrumbs_.clear();
    root_.reset();
    seen_.clear();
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

// What the worker that lists a folder also works out, so that the owner's
// thread never has to read every node of a large list.
struct ScanSession::ListingFacts {
    std::vector<uint32_t> byName;   // every node in name order
    std::vector<int64_t> sizes;     // each node's displaySize()
    std::vector<uint32_t> folders;  // indices of the folders, ascending
    // The visible rows under the order and filter in use when the listing
    // began; made again on the owner's thread if either changed meanwhile.
    SortOrder order;
    std::string filter;
    std::vector<uint32_t> visible;
    // Sort buffers for this many rows, their pages already touched here: the
    // first sort on the owner's thread would otherwise fault them in.
    VisibleOrder::Scratch scratch;

    static ListingFacts of(const ScanNodeList& nodes, SortOrder order, std::string filter) {
        ListingFacts facts;
        facts.sizes.reserve(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            facts.sizes.push_back(nodes[i].displaySize());
            if (nodes[i].entry().isDirectory) facts.folders.push_back(static_cast<uint32_t>(i));
        }
        facts.byName = VisibleOrder::compute(nodes, facts.sizes, SortOrder::name, {});
        facts.visible = order == SortOrder::name ? VisibleOrder::filterNamed(facts.byName, nodes, filter)
                                                 : VisibleOrder::compute(nodes, facts.sizes, order, filter);
        facts.order = order;
        facts.filter = std::move(filter);
        const size_t n = nodes.size();
        facts.scratch.keys.resize(n);
        facts.scratch.keysOut.resize(n);
        facts.scratch.rowsOut.resize(n);
        facts.scratch.spare.resize(n);
        facts.scratch.flags.resize(n);
        return facts;
    }
};

void ScanSession::dropNodes() {
    if (!nodes_.empty()) {
        // Freeing 100,000 nodes takes longer than a frame: a worker does it.
        auto old = std::make_shared<ScanNodeList>(std::move(nodes_));
        executor_->post([old]() mutable { old.reset(); });
    }
    nodes_ = ScanNodeList();
    nameOrder_.clear();
    sizes_.clear();
    folders_.clear();
    scratch_ = {};
}

void ScanSession::loadNodes(const FileUrl& directory, Route route, bool keepShown) {
    cancelAggregates();
    const uint64_t generation = ++generation_;
    listing_ = Listing::loading;
    listingError_.reset();
    loadingPath_ = directory.standardized().path();
    executor_->post([lister = lister_, owner = owner_, weak = std::weak_ptr<ScanSession*>(self_), generation,
                     directory, route = std::move(route), stop = loadStop_.get_token(), order = sortOrder_,
                     filter = filterText_] {
        if (stop.stop_requested()) return;
        auto nodes = std::make_shared<ScanNodeList>();
        std::optional<FsError> error;
        std::optional<platform::FolderIdentity> identity;
        // Kept for the subfolder totals, which open each subfolder through it.
        std::shared_ptr<const UniqueFd> folderFd;
        try {
            if (lister) {
                std::vector<FileEntry> entries = lister(directory);
                *nodes = ScanNodeList::build(entries.size(), [&] {
                    return [&](size_t i) { return ScanNode(std::move(entries[i])); };
                });
            } else {
                Reached reached = reach(route, directory.path());
                identity = reached.identity;
                ListedFolder folder(std::move(reached.dir), directory);
                folderFd = std::make_shared<const UniqueFd>(folder.openDescriptor());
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
        // Names do not change while the list is shown: their order is made
        // here once, so sorting by name on the owner's thread is a copy.
        auto facts = std::make_shared<ListingFacts>();
        if (!error && !stop.stop_requested()) *facts = ListingFacts::of(*nodes, order, filter);
        // A newer load or the session's end made this listing moot: drop it here, not on the owner's thread.
        if (stop.stop_requested()) return;
        owner->post([weak, generation, nodes, facts, error = std::move(error), identity, folderFd]() mutable {
            if (auto self = weak.lock())
                (*self)->adoptListing(generation, std::move(*nodes), std::move(*facts), std::move(error), identity,
                                      std::move(folderFd));
        });
    });
    // The old list goes once the new listing has been started, or, shown
    // while the folder is listed again, once the new one replaces it.
    if (!keepShown) dropNodes();
}

void ScanSession::adoptListing(uint64_t generation, ScanNodeList nodes, ListingFacts facts,
                               std::optional<FsError> error, std::optional<platform::FolderIdentity> identity,
                               std::shared_ptr<const UniqueFd> folder) {
    if (generation != generation_) return;
    if (identity) seen_[loadingPath_] = *identity;
    if (error) {
        listing_ = Listing::failed;
        listingError_ = std::move(error);
        // Rows kept while the folder was listed again describe nothing now.
        if (!nodes_.empty()) {
            dropNodes();
            notify(nodesChanged | listingChanged, refreshOrder());
            return;
        }
        notify(listingChanged, false);
        return;
    }
    // Rows kept while the folder was listed again are freed on a worker.
    if (!nodes_.empty()) dropNodes();
    nodes_ = std::move(nodes);
    nameOrder_ = std::move(facts.byName);
    sizes_ = std::move(facts.sizes);
    folders_ = std::move(facts.folders);
    scratch_ = std::move(facts.scratch);
    listing_ = Listing::listed;
    startAggregates(std::move(folder));
    bool orderChanged = true;
    if (facts.order == sortOrder_ && facts.filter == filterText_) {
        order_ = std::move(facts.visible);
        indexRows();
    } else {
        orderChanged = refreshOrder();
    }
    notify(nodesChanged | listingChanged, orderChanged);
}

void ScanSession::startAggregates(std::shared_ptr<const UniqueFd> folder) {
    std::vector<TotalFolder> folders;
    for (const uint32_t i : folders_) {
        ScanNode& node = nodes_[i];
        node.isComputing_ = true;
        const FileEntry& entry = node.entry_;
        folders.push_back({i, entry.id, {entry.deviceID, entry.mountID, entry.inode}});
    }
    if (folders.empty()) return;
    executor_->post([shared = shared_, engine = engine_, generation = generation_, folders = std::move(folders),
                     folder = std::move(folder), stop = loadStop_.get_token()] {
        runTotals(shared, *engine, generation, folders, folder, stop);
    });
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
        if (now != was) {
            changed.push_back(static_cast<uint32_t>(update.index));
            sizes_[update.index] = node.displaySize();
        }
    }
    if (changed.empty()) return;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    Changes changes{nodeSizesChanged, false, {}};
    if (VisibleOrder::dependsOnSize(sortOrder_)) {
        if (VisibleOrder::reposition(order_, nodes_, sizes_, sortOrder_, changed, &scratch_)) {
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
    std::vector<uint32_t> order = sortOrder_ == SortOrder::name && nameOrder_.size() == nodes_.size()
                                      ? VisibleOrder::filterNamed(nameOrder_, nodes_, filterText_, &scratch_)
                                      : VisibleOrder::compute(nodes_, sizes_, sortOrder_, filterText_, &scratch_);
    if (order == order_ && rowOfNode_.size() == nodes_.size()) {
        scratch_.spare = std::move(order);
        return false;
    }
    scratch_.spare = std::exchange(order_, std::move(order));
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
