#pragma once

namespace varneth {

// The run of the user's files that the last-action message reports: a move
// to the Trash, a Desktop stash, an organise run, or an undo of one of them
// that left items behind. Its undo is offered beside that message only;
// a message about anything else (a patrol, Review Only, an undo that put
// everything back) reports none.
enum class ActionRun { none, trash, stash, organise };

}  // namespace varneth
