#pragma once

#include <string>

namespace engine::extension {

// The file-system work of moving a staged package into the install folder,
// done entirely through folder descriptors opened with O_NOFOLLOW: a link in
// the install folder is never followed, so nothing is ever written outside it.
//
// - A staged file replaces whatever file or link has its name (rename(2)
//   replaces a link itself, never its target).
// - A staged folder whose name is free is renamed into place whole; one whose
//   name is an existing folder is merged into it, entry by entry, after the
//   existing folder has taken the staged folder's mode (which always keeps
//   the owner's rwx, so even a read-only folder from an older install takes
//   the update). Entries the package does not hold (saves, settings) stay.
// - A staged folder whose name is a link or a file, and a staged file whose
//   name is a folder, are conflicts: check() reports them before anything
//   moves, naming the path.
//
// Moving is idempotent: what was moved is gone from staging, so a move phase
// cut short is finished by running moveInto() again on what is left.
// Messages name paths relative to the install folder.
class StagedTree {
public:
    // True when the staged tree can be moved into folderFd without conflicts.
    static bool check(int stagingFd, int folderFd, std::string* error);
    static bool moveInto(int stagingFd, int folderFd, std::string* error);
    // Removes parentFd/name and everything below it without following links.
    // Absent is fine.
    static bool remove(int parentFd, const std::string& name, std::string* error);
};

}  // namespace engine::extension
