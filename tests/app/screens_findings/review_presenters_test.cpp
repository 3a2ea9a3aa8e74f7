/*
 * Checks the review screens' pure presenters (findings card, finding row, trash confirmations and
 * organise sheet) without showing any widget. Each test builds findings, selections or plans by
 * hand, calls a presenter and compares the view struct it returns field by field. Two helpers
 * supply the inputs: finding makes a ReviewFinding whose id joins the reason's raw value and the
 * name, and selectionOf makes a FindingsSelection of given ids. Most tests are tables in which
 * each case names a situation and lists the fields it must produce, and SCOPED_TRACE tags any
 * failure with that case.
 */
#include <gtest/gtest.h>

#include "review/findings_selection.h"
#include "screens/common/trash_confirmations.h"
#include "screens/organise/organise_sheet_presenter.h"
#include "screens/patrol/findings_card_presenter.h"

namespace varneth::test {
namespace {

using Reason = tessik::ReviewFinding::Reason;

// Builds a finding the presenters can read. The id is the reason's raw value, a colon and the
// name, so finding("a.bin", 4000) gets "regenerableCache:a.bin", the very id the card cases tick
// below. The default confidence of 0.9 lies on the "solid" side of the row's confidence sentence.
tessik::ReviewFinding finding(const std::string& name, int64_t bytes, Reason reason = Reason::regenerableCache,
                              double confidence = 0.9) {
    tessik::ReviewFinding f;
    f.id = std::string(reason.rawValue()) + ":" + name;
    // The flag is false for a plain file; NestedTicksCountTheirBytesOnce sets it true to make a
    // folder that holds another finding.
    f.url = tessik::FileUrl::fromPath("/realm/" + name, false);
    f.allocatedSize = bytes;
    f.reason = reason;
    // The row test expects exactly this text back as the row's explanation.
    f.explanation = "Evidence for " + name;
    f.confidence = confidence;
    return f;
}

tessik::FindingsSelection selectionOf(std::initializer_list<std::string> ids) {
    // The identity reader answers nothing for any URL, so ticks made here hold ids alone, which is
    // all the presenters count by.
    tessik::FindingsSelection selection([](const tessik::FileUrl&) { return std::nullopt; });
    for (const std::string& id : ids) selection.toggle(id);
    return selection;
}

TEST(FindingsCardPresenter, ControlsListAndBatchBarFollowFindingsFilterTicksAndReviewOnly) {
    // The bytes add up to 4000 + 6000 = 10000, which the expected summaries show as "10 KB": sizes
    // read in thousands, not in 1024s.
    const std::vector<tessik::ReviewFinding> two = {finding("a.bin", 4000), finding("b.iso", 6000, Reason::oldInstaller)};
    // Each case pairs an input situation with the view fields it must produce; presented is the
    // number of rows passed as listed after the filter.
    struct Case {
        const char* name;
        std::vector<tessik::ReviewFinding> findings;
        size_t presented;
        bool reviewOnly;
        std::optional<Reason> filter;
        std::vector<std::string> ticked;
        bool controls, empty, selectAll, selectKind, bar;
        QString filterTitle, summary, button;
        bool buttonEnabled, unlock;
    };
    // In the second case a filter leaves nothing presented, yet the controls stay so the filter
    // can be changed back. The third ticks three ids, but "regenerableCache:gone.bin" names no
    // listed finding, so the bar counts 2 and 10 KB. The fourth, in Review Only, gives "1 selected
    // · 6 KB" with a disabled batch button and the unlock shown. The fifth holds only the unlisted
    // tick, so the bar stays hidden though the selection is not empty.
    const std::vector<Case> cases = {
        {"no findings", {}, 0, false, std::nullopt, {}, false, true, false, false, false, "All kinds", "", "", true, false},
        {"a filter that matches none keeps the controls",
         two, 0, false, Reason::rapidGrowth, {}, true, true, false, true, false, "Grew quickly", "", "", true, false},
        {"ticks of findings still listed count; a ticked id no longer listed does not",
         two, 2, false, std::nullopt, {"regenerableCache:a.bin", "oldInstaller:b.iso", "regenerableCache:gone.bin"},
         true, false, true, false, true, "All kinds", "2 selected \u00b7 10 KB", "Move 2 to Trash\u2026", true, false},
        {"review only holds the batch back and offers the way out",
         two, 2, true, Reason::oldInstaller, {"oldInstaller:b.iso"},
         true, false, true, true, true, "Old installer", "1 selected \u00b7 6 KB", "Move 1 to Trash\u2026", false, true},
        {"only unlisted ticks: no bar", two, 2, false, std::nullopt, {"regenerableCache:gone.bin"},
         true, false, true, false, false, "All kinds", "", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh selection for each case keeps one case's ticks from reaching the next.
        tessik::FindingsSelection selection([](const tessik::FileUrl&) { return std::nullopt; });
        for (const std::string& id : c.ticked) selection.toggle(id);
        // The sort is fixed to size and only the filter varies; the filter title follows it and
        // reads "All kinds" when there is none.
        const FindingsCardView view =
            FindingsCardPresenter::present(c.findings, c.presented, c.reviewOnly, {tessik::FindingsSort::size, c.filter}, selection);
        EXPECT_EQ(view.title, QStringLiteral("Worth a look"));
        EXPECT_EQ(view.subtitle, QStringLiteral("Suggestions, not verdicts. Varneth shows its evidence and waits for you."));
        EXPECT_EQ(view.controlsShown, c.controls);
        EXPECT_EQ(view.emptyShown, c.empty);
        // The list and the empty text are opposite in every case, so one expected flag checks
        // both.
        EXPECT_EQ(view.listShown, !c.empty);
        EXPECT_EQ(view.emptyText, QStringLiteral("Nothing meets the current review rules."));
        EXPECT_EQ(view.selectAllEnabled, c.selectAll);
        EXPECT_EQ(view.selectKindEnabled, c.selectKind);
        EXPECT_EQ(view.filterTitle, c.filterTitle);
        EXPECT_EQ(view.batchBarShown, c.bar);
        // The summary and the button title are compared only while the bar shows; the cases leave
        // them empty otherwise.
        if (c.bar) {
            EXPECT_EQ(view.batchSummary, c.summary);
            EXPECT_EQ(view.batchButtonTitle, c.button);
        }
        EXPECT_EQ(view.batchButtonEnabled, c.buttonEnabled);
        EXPECT_EQ(view.unlockShown, c.unlock);
    }
    // Titles that no case changes are checked once, with the default sort and filter and no ticks.
    const FindingsCardView view = FindingsCardPresenter::present(two, 2, false, {}, selectionOf({}));
    EXPECT_EQ(view.sortTitles, (QStringList{"Size", "Name", "Kind"}));
    // Index 0 of the filter menu is "All kinds" and the reasons follow in this order; the screen
    // tests trigger filters by these indices, as 3 for "Old installer".
    EXPECT_EQ(view.filterItems, (QStringList{"All kinds", "Grew quickly", "Likely duplicate", "Old installer", "Known cache"}));
    EXPECT_EQ(view.selectAllTitle, QStringLiteral("Select all"));
    EXPECT_EQ(view.selectKindTitle, QStringLiteral("Select all of this kind"));
    EXPECT_EQ(view.clearTitle, QStringLiteral("Clear selection"));
    EXPECT_EQ(view.unlockTitle, QStringLiteral("Enable Trash actions\u2026"));
}

// A folder of 9000 bytes and a file of 5000 inside it are both ticked. The count is 2, but the
// bytes are the folder's 9000 alone rather than 14000, since the inner file is already within the
// folder.
TEST(FindingsCardPresenter, NestedTicksCountTheirBytesOnce) {
    tessik::ReviewFinding folder = finding("cache", 9000);
    // Made a directory, so that /realm/cache contains /realm/cache/big.bin.
    folder.url = tessik::FileUrl::fromPath("/realm/cache", true);
    tessik::ReviewFinding inside = finding("cache/big.bin", 5000, Reason::rapidGrowth);
    const FindingsCardView view = FindingsCardPresenter::present(
        {folder, inside}, 2, false, {}, selectionOf({folder.id, inside.id}));
    EXPECT_EQ(view.batchSummary, QStringLiteral("2 selected \u00b7 9 KB"));
}

TEST(FindingRowPresenter, ReasonsReviewOnlyGoneItemsAndTheConfidenceSentence) {
    struct ReasonCase {
        Reason reason;
        QString title;
        Symbol symbol;
        PaletteColor tint;
    };
    // Each of the four reasons has its own title, symbol and tint; the titles are the same words
    // as the filter menu's items.
    for (const ReasonCase& c : std::vector<ReasonCase>{
             {Reason::rapidGrowth, "Grew quickly", Symbol::chartLineUptrendXyaxisCircleFill, PaletteColor::red},
             {Reason::duplicateDownload, "Likely duplicate", Symbol::docOnDocFill, PaletteColor::blue},
             {Reason::oldInstaller, "Old installer", Symbol::shippingboxFill, PaletteColor::yellow},
             {Reason::regenerableCache, "Known cache", Symbol::arrowTriangle2CirclepathCircleFill, PaletteColor::fern},
         }) {
        const ReasonLook look = reasonLook(c.reason);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.tint, c.tint);
    }

    struct RowCase {
        bool reviewOnly;
        ItemState state;
        bool why;
        double confidence;
        QString trash, whyTitle, confidenceText;
        bool trashEnabled;
        // Buttons, or the note that the item is gone.
        bool exists, gone;
    };
    // The row cases put the change of sentence between 0.79, which reads cautious, and 0.8, which
    // reads solid.
    const QString solid = QStringLiteral("The facts here are solid. The decision is still yours.");
    const QString cautious =
        QStringLiteral("Good evidence, not certainty \u2014 worth a glance before anything moves.");
    // Review Only renames the Trash button "Review Only" and disables it, and why set to true
    // turns the disclosure title into "Hide why". Only ItemState::there offers the buttons and
    // only ItemState::gone shows the note; unknown and realmAway show neither.
    for (const RowCase& c : std::vector<RowCase>{
             {false, ItemState::there, false, 0.8, "Move to Trash", "Why the Kobbin flagged this", solid, true, true, false},
             {true, ItemState::there, true, 0.79, "Review Only", "Hide why", cautious, false, true, false},
             {false, ItemState::gone, false, 1.0, "Move to Trash", "Why the Kobbin flagged this", solid, true, false, true},
             // Neither offered nor called gone: what stands there could not be told.
             {false, ItemState::unknown, false, 1.0, "Move to Trash", "Why the Kobbin flagged this", solid, true, false,
              false},
             {false, ItemState::realmAway, false, 1.0, "Move to Trash", "Why the Kobbin flagged this", solid, true,
              false, false},
         }) {
        // 123456 bytes reads "123 KB" below.
        tessik::ReviewFinding f = finding("node_modules", 123456, Reason::regenerableCache, c.confidence);
        const FindingRowView row = FindingRowPresenter::present(f, c.reviewOnly, true, c.state, c.why);
        EXPECT_EQ(row.name, QStringLiteral("node_modules"));
        EXPECT_EQ(row.checkboxLabel, QStringLiteral("Select node_modules"));
        EXPECT_EQ(row.explanation, QStringLiteral("Evidence for node_modules"));
        EXPECT_EQ(row.size, QStringLiteral("123 KB"));
        EXPECT_EQ(row.trashTitle, c.trash);
        EXPECT_EQ(row.trashEnabled, c.trashEnabled);
        // The button is drawn destructive exactly when it is enabled, so Review Only also takes
        // away the red.
        EXPECT_EQ(row.trashDestructive, c.trashEnabled);
        EXPECT_EQ(row.whyTitle, c.whyTitle);
        EXPECT_EQ(row.confidence, c.confidenceText);
        EXPECT_EQ(row.exists, c.exists);
        EXPECT_EQ(row.gone, c.gone);
        EXPECT_EQ(row.revealTitle, QStringLiteral("Reveal"));
        // The note's text is filled in every case; the gone flag alone decides whether it shows.
        EXPECT_EQ(row.goneNote, QStringLiteral("Already gone \u2014 next patrol will forget it"));
        EXPECT_FALSE(row.evidence.isEmpty());
    }
}

TEST(TrashConfirmations, EveryDialogSaysExactlyItsText) {
    struct KindCase {
        tessik::FileIdentity::Kind kind;
        QString word;
    };
    for (const KindCase& c : std::vector<KindCase>{{tessik::FileIdentity::Kind::file, "File"},
                                                   {tessik::FileIdentity::Kind::directory, "Folder"},
                                                   {tessik::FileIdentity::Kind::symbolicLink, "Symbolic link"},
                                                   {tessik::FileIdentity::Kind::other, "Filesystem item"}}) {
        // The name holds "&" and "<b>" to show that title and message carry it as plain text.
        // 2,400,000 bytes reads "2.4 MB".
        PendingTrashReview review{finding("R&D <b>notes.zip", 2'400'000), {1, 2, c.kind}};
        const DialogRequest request = TrashConfirmations::itemRequest(review);
        EXPECT_EQ(request.title, QStringLiteral("Move R&D <b>notes.zip to Trash?"));
        // The message reads as the kind's word and the size, then the full path on its own line, a
        // blank line, and the promise to stop if the item changed.
        EXPECT_EQ(request.message, c.word + QStringLiteral(" \u00b7 2.4 MB\n/realm/R&D <b>notes.zip\n\nVarneth will use the "
                                                           "system Trash. It will stop if this item changed after you "
                                                           "opened this confirmation."));
        // ASSERT rather than EXPECT, so the indexing below never runs on a shorter list.
        ASSERT_EQ(request.buttons.size(), 2u);
        EXPECT_EQ(request.buttons[0].text, QStringLiteral("Move to Trash"));
        EXPECT_EQ(request.buttons[0].role, DialogRequest::Role::destructive);
        EXPECT_EQ(request.buttons[1].text, QStringLiteral("Cancel"));
        EXPECT_EQ(request.buttons[1].role, DialogRequest::Role::cancel);
    }

    // 1,500,000,000 bytes reads "1.5 GB", and a count of 3 gives the plural title.
    const DialogRequest batch = TrashConfirmations::batchRequest(3, 1'500'000'000);
    EXPECT_EQ(batch.title, QStringLiteral("Move 3 items to Trash?"));
    EXPECT_EQ(batch.message,
              QStringLiteral("Together they hold 1.5 GB. The Kobbin will check each item hasn't changed since you selected "
                             "it, use only the system Trash, and tell you honestly about anything it had to skip."));
    ASSERT_EQ(batch.buttons.size(), 2u);
    EXPECT_EQ(batch.buttons[0].text, QStringLiteral("Move to Trash"));
    EXPECT_EQ(batch.buttons[0].role, DialogRequest::Role::destructive);
    EXPECT_EQ(batch.buttons[1].role, DialogRequest::Role::cancel);

    const DialogRequest unlock = TrashConfirmations::unlockRequest();
    EXPECT_EQ(unlock.title, QStringLiteral("Enable Trash actions?"));
    EXPECT_EQ(unlock.message, QStringLiteral("Only use this in a disposable test realm for now. Varneth will still ask "
                                             "before each item and will only use the system Trash."));
    // The dialog's message and trashUnlockMessage() must stay the same text.
    EXPECT_EQ(unlock.message, TrashConfirmations::trashUnlockMessage());
    ASSERT_EQ(unlock.buttons.size(), 2u);
    EXPECT_EQ(unlock.buttons[0].text, QStringLiteral("Enable Trash Actions"));
    EXPECT_EQ(unlock.buttons[0].role, DialogRequest::Role::destructive);
    EXPECT_EQ(unlock.buttons[1].text, QStringLiteral("Keep Review Only"));
    EXPECT_EQ(unlock.buttons[1].role, DialogRequest::Role::cancel);
}

// Two moves: two screenshots holding 3000 bytes together and one PDF of 12,000,000. That is 2 + 1
// = 3 files gathered into 2 folders.
TEST(OrganiseSheetPresenter, SummaryRowsAndDividers) {
    tessik::OrganisePlan plan;
    plan.realm = tessik::FileUrl::fromPath("/realm", true);
    plan.moves = {{tessik::FileKind::screenshot, "Screenshots", {tessik::FileUrl::fromPath("/realm/a.png", false),
                                                                 tessik::FileUrl::fromPath("/realm/b.png", false)}, 3000},
                  {tessik::FileKind::pdf, "PDFs & Papers", {tessik::FileUrl::fromPath("/realm/c.pdf", false)}, 12'000'000}};
    // pdf is the kind being edited and screenshot the remembered one, so row 1 is in edit and row
    // 0 carries the remembered mark.
    const OrganiseSheetView view = OrganiseSheetPresenter::present(plan, tessik::FileKind::pdf, {tessik::FileKind::screenshot});
    EXPECT_EQ(view.title, QStringLiteral("Organise this realm"));
    EXPECT_EQ(view.summary, QStringLiteral("The Kobbin will gather 3 loose files into 2 folders. Nothing is deleted, "
                                           "nothing leaves this realm, and one click puts everything back."));
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].label, QStringLiteral("2 screenshot files \u2192 Screenshots"));
    EXPECT_EQ(view.rows[0].symbol, Symbol::photo);
    EXPECT_EQ(view.rows[0].size, QStringLiteral("3 KB"));
    EXPECT_EQ(view.rows[0].editAccessibleName, QStringLiteral("Retarget the folder for screenshot files"));
    EXPECT_TRUE(view.rows[0].remembered);
    EXPECT_FALSE(view.rows[0].editing);
    // Only the first row has a divider; the last row has none below it.
    EXPECT_TRUE(view.rows[0].divider);
    EXPECT_EQ(view.rows[1].label, QStringLiteral("1 pdf file \u2192 PDFs & Papers"));
    EXPECT_TRUE(view.rows[1].editing);
    EXPECT_FALSE(view.rows[1].divider);
    EXPECT_TRUE(view.organiseEnabled);
    EXPECT_EQ(view.rememberedText, QStringLiteral("Remembered for this realm."));

    // A count of one reads in the singular.
    EXPECT_EQ(TrashConfirmations::batchRequest(1, 4000).title, QStringLiteral("Move 1 item to Trash?"));
    // A copy without the screenshot move leaves one PDF, so both file and folder read in the
    // singular.
    tessik::OrganisePlan one = plan;
    one.moves.erase(one.moves.begin());
    EXPECT_EQ(OrganiseSheetPresenter::present(one, std::nullopt, {}).summary,
              QStringLiteral("The Kobbin will gather 1 loose file into 1 folder. Nothing is deleted, "
                             "nothing leaves this realm, and one click puts everything back."));

    // A plan with the realm and no moves: zero counts read in the plural, there are no rows, and
    // Organise is disabled.
    const OrganiseSheetView empty = OrganiseSheetPresenter::present({plan.realm, {}}, std::nullopt, {});
    EXPECT_EQ(empty.summary, QStringLiteral("The Kobbin will gather 0 loose files into 0 folders. Nothing is deleted, "
                                            "nothing leaves this realm, and one click puts everything back."));
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.organiseEnabled);
}

// Blank drafts ask for nothing; any other draft is trimmed, then stored or refused. The limit
// counts bytes, not characters: 255 'a' are stored, 256 are refused, and 128 'é' are refused too.
TEST(OrganiseSheetPresenter, FolderNamesAreTrimmedAndRefusedUnlessOneUsableName) {
    using Outcome = OrganiseSheetPresenter::FolderNameCheck::Outcome;
    struct Case {
        QString draft;
        Outcome outcome;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"", Outcome::nothing, ""},
        {"   \n\t", Outcome::nothing, ""},
        {"  Papers \n", Outcome::store, "Papers"},
        {"Caf\u00e9 & Co", Outcome::store, "Caf\u00e9 & Co"},
        {".", Outcome::refused, ""},
        {" .. ", Outcome::refused, ""},
        {"a/b", Outcome::refused, ""},
        {"../outside", Outcome::refused, ""},
        {QString(QChar(0)) + "x", Outcome::refused, ""},
        {QString(256, 'a'), Outcome::refused, ""},
        {QString(255, 'a'), Outcome::store, std::string(255, 'a')},
        {QString(128, QChar(0x00e9)), Outcome::refused, ""},  // 256 bytes in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        const auto check = OrganiseSheetPresenter::checkFolderName(c.draft);
        EXPECT_EQ(check.outcome, c.outcome);
        // The stored name is the trimmed draft, so "  Papers \n" becomes "Papers".
        if (c.outcome == Outcome::store) {
            EXPECT_EQ(check.name, c.stored);
        }
        // Every refusal gives the same message, whatever its reason.
        if (c.outcome == Outcome::refused) {
            EXPECT_EQ(check.message,
                      QStringLiteral("That can\u2019t be a folder name here. Use one name without \u201c/\u201d, not "
                                     "\u201c.\u201d or \u201c..\u201d, of at most 255 bytes."));
        }
    }
}

}  // namespace
}  // namespace varneth::test
