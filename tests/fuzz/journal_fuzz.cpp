// Stash and organise journals, which come from folders anyone may have filled.
// See CMakeLists.txt to run.
#include <cstdint>
#include <string_view>

#include "actions/stash_journal_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)tessik::StashJournalFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tessik::StashJournalError&) {
    }
    return 0;
}
