/*
 * Turns three flags into the whole state of the Desktop tidy section: whether it is shown, whether
 * it is granted, and each button's title, symbol, enabled state and caption. No widgets are
 * touched.
 */
#include "screens/navigation/desktop_tidy_section_presenter.h"

namespace varneth {

DesktopTidyState DesktopTidyPresenter::present(bool hasDesktop, bool desktopGranted, bool reviewOnly) {
    DesktopTidyState state;
    state.shown = hasDesktop;
    state.title = QStringLiteral("Tidy my Desktop");
    // A grant without a Desktop counts as not granted: present(false, true, false) gives shown
    // false and granted false.
    state.granted = hasDesktop && desktopGranted;

    // The grant button keeps the default enabled state of true, whatever Review Only says.
    state.grant.title = QStringLiteral("Let the Kobbin at the Desktop\u2026");
    state.grant.symbol = Symbol::trayAndArrowDownFill;
    state.grant.caption =
        QStringLiteral("The Kobbin can only tidy what you've let it see. One grant, and the panic button is yours.");

    // Both tidy-ups are bulk moves, so Review Only holds them back like Trash moves.
    const QString reviewOnlyCaption = QStringLiteral(
        "Needs Trash actions enabled first \u2014 it's a bulk move, so it gets the same trust bar.");
    state.stash.title = QStringLiteral("Stash it all");
    state.stash.symbol = Symbol::trayAndArrowDownFill;
    // Review Only disables stash and sort alike and gives both the same shared caption in place of
    // their own.
    state.stash.enabled = !reviewOnly;
    state.stash.caption = reviewOnly ? reviewOnlyCaption
                                     : QStringLiteral("Move everything into one dated folder. Nothing sorted, nothing "
                                                      "deleted, one click undoes it.");
    state.sort.title = QStringLiteral("Sort into folders");
    state.sort.symbol = Symbol::tray2Fill;
    state.sort.enabled = !reviewOnly;
    state.sort.caption = reviewOnly ? reviewOnlyCaption
                                    : QStringLiteral("Group loose files by kind \u2014 Screenshots, Installers, and so "
                                                     "on. Same folder, tidier.");
    return state;
}

}  // namespace varneth
