#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "platform/listing.h"
#include "platform/realm_root.h"
#include "foundation/file_url.h"
#include "scan/file_entry.h"
#include "scan/owner_queue.h"
#include "scan/scan_engine.h"
#include "scan/scan_node.h"
#include "scan/scan_node_list.h"
#include "scan/sort_order.h"
#include "scan/visible_order.h"
#include "scan/work_executor.h"

namespace tessik {

// The state behind the browse table: the open folder, one node per item in
// it, and the subtree total of every subfolder, filled in as it arrives.
//
// Every member is used on the owner's thread. The folder is listed on a
// worker and its rows published through the owner queue when they are ready,
// so a slow or hung mount never holds up the owner; the subfolder totals then
// run on a worker one at a time and reach the owner in batches, at most ten
// times a second.
//
// The session keeps the visible rows itself: the order is made again when the
// node list, the sort order or the filter changes (the name order from one
// made on the worker with the listing), and when a batch of totals
// moves rows under a size order only those rows are put back in place. Each
// change reaches every observer with the rows whose sizes changed and whether
// the order did, so a table can update exactly those rows.
//
// A realm's root (given to openRoot(), or any folder opened outside the root
// in use) is taken as the user gave it, a link to it followed. With a grant
// lookup (setGrantLookup()), every listing starts from the granted folder
// that covers its root, as its grant records that folder at the time of the
// listing, and only while the folder at its path is the granted one
// (otherwise it reads as gone, ENOENT, and nothing of what stands there is
// shown); a root no grant covers lists nothing. The session keeps no
// identity of its own: a grant removed or renewed meanwhile holds from the
// next listing on, Back and reload included. Every folder below a root is
// reached from it one name at a time, never through a link, each folder on
// the way still the one the session last saw there: a folder swapped since
// for a link or another folder reads as gone (ENOENT), wherever its path now
// leads.
class ScanSession {
public:
    using Lister = std::function<std::vector<FileEntry>(const FileUrl&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Where the open folder's listing stands.
    enum class Listing { none, loading, listed, failed };

    // What changed, as bits, for observers.
    enum Change : unsigned {
        currentDirectoryChanged = 1u << 0,
        nodesChanged = 1u << 1,       // the list was replaced
        nodeSizesChanged = 1u << 2,   // totals, progress or computing flags of some nodes
        breadcrumbsChanged = 1u << 3,
        listingChanged = 1u << 4,     // listing() or listingError()
        sortOrderChanged = 1u << 5,
        filterTextChanged = 1u << 6,
    };
    struct Changes {
        unsigned fields = 0;  // Change bits
        // The visible order is not the one before: rows moved, came or went.
        bool orderChanged = false;
        // Rows (positions in the visible order as it now stands), ascending,
        // whose node's total, progress or computing flag changed.
        std::vector<uint32_t> rows;
    };
    using Observer = std::function<void(const Changes&)>;
    using ObserverId = uint64_t;

    // The granted folder whose grant covers a folder (the deepest), as its
    // grant records it now; nothing when no grant covers it. Called on the
    // owner's thread at each listing.
    using GrantLookup = std::function<std::optional<platform::GrantedFolder>(const FileUrl& folder)>;

    // By default a folder is reached as above and its items read as the shared
    // metadata reader reads them, on a few threads at once. A `lister` (for
    // listings made up by tests) takes the place of both, given the URL alone.
    ScanSession(std::shared_ptr<ScanEngine> engine, std::shared_ptr<WorkExecutor> executor,
                std::shared_ptr<OwnerQueue> owner, Lister lister = {}, Clock clock = {});
    // Stops the work still running for it; nothing it started touches it afterwards.
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Makes `directory` current and loads it. The folder left goes on the
    // back stack, unless it is the same URL; a folder outside the root in use
    // is a root of its own, as openRoot() takes one.
    void open(const FileUrl& directory);
    // Where the grants come from; without a lookup (tools, tests) roots are
    // taken as given. Applies from the next listing on.
    void setGrantLookup(GrantLookup lookup) { grants_ = std::move(lookup); }

    // Opens a realm's root folder as open() does, as the root of what follows:
    // another root than the one in use starts with an empty back stack, so
    // Back never lists another realm's folder under this one. With a grant
    // lookup, only while the granted folder covering it (the root itself, or
    // a realm covering a shortcut's folder) stands at its path: the folder is
    // then reached from it, by name, never through a link.
    void openRoot(const FileUrl& root);
    // Reopens the folder on top of the back stack, if any, under the root in use.
    void goBack();
    // Empties the back stack when `dropped` names the root in use, the root of
    // every folder on it: Back never leads there again. Observers hear of the
    // breadcrumbs when any went.
    void forgetHistory(const std::function<bool(const FileUrl& root)>& dropped);
    // Lists the open folder again and computes its totals afresh, in place:
    // the rows shown stay until the new listing replaces them, and the back
    // stack is untouched. Nothing happens without an open folder.
    void reload();
    // Clears everything but the sort order and filter, and has the engine
    // forget every cached total (without waiting for it).
    void reset();
    // Our own moves (Trash, stash, organise, and their undo) took these items
    // away from, or put them into, the places given: every cached total that
    // could count them is forgotten, that of each folder holding them and of
    // each moved folder and everything below it. Does not wait for the engine;
    // totals started after this call never see the forgotten values. Reopen
    // the current folder to show fresh totals.
    void invalidate(const std::vector<FileUrl>& items);

    const std::shared_ptr<ScanEngine>& engine() const { return engine_; }
    const std::optional<FileUrl>& currentDirectory() const { return currentDirectory_; }
    // In listing order; empty while loading and when the folder could not be listed.
    std::span<const ScanNode> nodes() const { return {nodes_.begin(), nodes_.size()}; }
    // Each node's displayed size, by index into nodes(): one small array a
    // table can sum or search without reading every node.
    std::span<const int64_t> nodeSizes() const { return sizes_; }
    // The indices into nodes() of the folders, ascending.
    std::span<const uint32_t> folderIndices() const { return folders_; }
    // The folders of the root in use left by opening another one, oldest first.
    const std::vector<FileUrl>& breadcrumbs() const { return breadcrumbs_; }
    Listing listing() const { return listing_; }
    // Why the open folder could not be listed.
    const std::optional<FsError>& listingError() const { return listingError_; }

    SortOrder sortOrder() const { return sortOrder_; }
    void setSortOrder(SortOrder order);
    const std::string& filterText() const { return filterText_; }
    void setFilterText(std::string text);

    // The visible rows: the nodes whose shown name holds the filter text
    // (ignoring case; an empty text keeps all), in the chosen order, ties in
    // listing order; as indices into nodes(). Kept, not made per call.
    std::span<const uint32_t> visibleOrder() const { return order_; }
    size_t visibleCount() const { return order_.size(); }
    const ScanNode& visibleNode(size_t row) const { return nodes_[order_[row]]; }
    // Where the node with this index into nodes() shows; nothing when hidden.
    std::optional<size_t> rowOfNode(size_t index) const;
    // The visible rows as nodes. Pointers are valid until the node list is next replaced.
    std::vector<const ScanNode*> visibleNodes() const;

    // Observers are called on the owner's thread after each change, in the
    // order they were added; an observer may add or remove observers.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // Nodes of at least this size come first under the old-and-forgotten order.
    static constexpr int64_t largeNodeBytes = VisibleOrder::largeNodeBytes;
    static constexpr std::chrono::milliseconds publishInterval{100};

    // Worker-side state; defined in the source file.
    struct Shared;
    // How a folder is reached from its root; defined in the source file.
    struct Route;

private:
    void openFolder(const FileUrl& directory, bool asRoot);
    Route routeTo(const std::string& folder, const std::optional<platform::FolderIdentity>& shown) const;
    // `keepShown`: the nodes shown stay until the new listing arrives.
    void loadNodes(const FileUrl& directory, Route route, bool keepShown = false);
    void cancelAggregates();
    struct ListingFacts;
    void adoptListing(uint64_t generation, ScanNodeList nodes, ListingFacts facts, std::optional<FsError> error,
                      std::optional<platform::FolderIdentity> identity, std::shared_ptr<const UniqueFd> folder);
    // Empties the node list, handing the old one to a worker to free.
    void dropNodes();
    void startAggregates(std::shared_ptr<const UniqueFd> folder);
    void applyBatch();
    bool refreshOrder();
    void indexRows();
    void notify(Changes changes);
    void notify(unsigned fields, bool orderChanged) { notify(Changes{fields, orderChanged, {}}); }

    std::shared_ptr<ScanEngine> engine_;
    std::shared_ptr<WorkExecutor> executor_;
    std::shared_ptr<OwnerQueue> owner_;
    Lister lister_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ScanSession*> self_;  // owner jobs hold it weakly to tell whether we still exist

    uint64_t generation_ = 0;
    std::stop_source loadStop_;  // the current load's listing and totals
    std::optional<FileUrl> currentDirectory_;
    ScanNodeList nodes_;
    std::vector<uint32_t> nameOrder_;  // every node in name order, made with the listing
    std::vector<int64_t> sizes_;       // each node's displaySize()
    std::vector<uint32_t> folders_;    // indices of the folders, ascending
    std::vector<FileUrl> breadcrumbs_;       // each inside root_
    std::optional<FileUrl> root_;            // standardized; present with currentDirectory_
    std::string loadingPath_;                // standardized path of the folder being loaded
    // Each folder opened, by standardized path, as it was when last opened.
    std::unordered_map<std::string, platform::FolderIdentity> seen_;
    GrantLookup grants_;
    Listing listing_ = Listing::none;
    std::optional<FsError> listingError_;
    SortOrder sortOrder_ = SortOrder::sizeDescending;
    std::string filterText_;
    std::vector<uint32_t> order_;
    VisibleOrder::Scratch scratch_;    // kept while a list is shown
    std::vector<uint32_t> rowOfNode_;  // hiddenRow for nodes the filter hides
    static constexpr uint32_t hiddenRow = UINT32_MAX;

    struct ObserverSlot {
        ObserverId id;
        std::shared_ptr<Observer> observer;
    };
    std::vector<ObserverSlot> observers_;
    ObserverId nextObserverId_ = 1;
};

}  // namespace tessik
