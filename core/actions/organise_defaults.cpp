/*
 * Gives each file kind its default subfolder name for organising.
 */
#include "actions/organise_defaults.h"

namespace tessik::OrganiseDefaults {

std::string_view folderName(FileKind kind) {
    switch (kind) {
        case FileKind::screenshot: return "Screenshots";
        case FileKind::image: return "Images";
        case FileKind::video: return "Video";
        case FileKind::audio: return "Audio";
        case FileKind::pdf: return "PDFs";
        case FileKind::archive: return "Archives";
        case FileKind::installer: return "Installers";
        case FileKind::document: return "Documents";
        case FileKind::application: return "Apps";
        // Folders get no name: the plan skips them, so this value is never used as a destination.
        case FileKind::folder: return "";
        case FileKind::other: return "Bits and Bobs";
    }
    // Reached only for a value outside the enumerators, and it files such a value like `other`.
    return "Bits and Bobs";
}

}  // namespace tessik::OrganiseDefaults
