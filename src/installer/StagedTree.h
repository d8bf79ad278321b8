#pragma once

#include <string>
#include <vector>

#include "engine/platform/NativeHandle.h"

namespace engine::extension {

// The file-system work of moving a staged package into the install folder,
// done entirely through folder handles that never follow a link: a link in the
// install folder is never followed, so nothing is ever written outside it.
//
// - A staged file replaces whatever file or link has its name (rename(2)
//   replaces a link itself, never its target). What it replaces is first
//   renamed aside into the staging's ".lornfell-aside" folder, so that a move
//   phase that fails can put the old version back.
// - A staged folder whose name is free is renamed into place whole; one whose
//   name is an existing folder is merged into it, entry by entry, after the
//   existing folder has taken the staged folder's mode (which always keeps
//   the owner's rwx, so even a read-only folder from an older install takes
//   the update). Entries the package does not hold (saves, settings) stay.
// - Links are never moved into place: the extractor makes none, and one found
//   in a staging folder is left there.
//
// check() runs before anything moves and refuses, naming the path, whatever
// would make a move fail halfway: a staged folder whose name is a link or a
// file, a staged file whose name is a folder, a folder that takes entries but
// lies on another mount (a mount point below the install folder) or cannot be
// written by this user, a folder whose mode cannot be set, a file that cannot
// be replaced (immutable, append-only, or someone else's in a sticky folder).
//
// Moving is idempotent: what was moved is gone from staging, so a move phase
// cut short is finished by running moveInto() again on what is left.
// Messages name paths relative to the install folder.
class StagedTree {
public:
    // Where replaced entries wait, inside the staging folder, until the last
    // move succeeded. The extractor refuses members with this name.
    static constexpr const char* kAsideName = ".lornfell-aside";

    // One step of a move phase, in the order it happened.
    struct Step {
        enum class Kind { Placed, SetAside, ModeChanged };
        Kind kind;
        std::string path;  // relative to the install folder
        unsigned oldMode = 0;
    };

    // The folders are lent by the caller, who keeps them open throughout.
    using Folder = engine::NativeHandle;

    static bool check(Folder staging, Folder folder, std::string* error);
    // Appends every step it takes to *steps, so that rollBack can undo them.
    static bool moveInto(Folder staging, Folder folder, std::vector<Step>* steps, std::string* error);
    // Undoes steps (newest first): new entries go back into the staging,
    // replaced ones come back from aside, folders get their old modes.
    static bool rollBack(Folder staging, Folder folder, const std::vector<Step>& steps, std::string* error);
    // Without the steps (a launcher killed during the moves, whose next start
    // could not finish them): every replaced entry comes back from aside.
    // Entries the update added stay; the old version's files are all back.
    static bool restoreSetAside(Folder staging, Folder folder, std::string* error);
    // Removes parent/name and everything below it without following links.
    // Absent is fine.
    static bool remove(Folder parent, const std::string& name, std::string* error);
};

}  // namespace engine::extension
