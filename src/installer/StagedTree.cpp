/*
 * Merges a staging folder into an install folder by renaming entries, and can take the merge back.
 * One recursive walk serves both check, which looks for obstacles, and moveInto, which renames and
 * records each finished change as a step. Files that get replaced move into an aside folder inside
 * the staging, so the old version stays on disk until the staging is removed. rollBack undoes the
 * recorded steps from last to first; restoreSetAside needs no steps and works from the aside tree
 * alone. Run check before moveInto, because the moving walk does not repeat the tests for mounts,
 * write access and replaceable files.
 */
#include "src/installer/StagedTree.h"

#include <utility>
#include <vector>

#include "engine/platform/FolderHandle.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;

// Opens the folder at a '/'-separated path below root, never following a
// link on the way; "" opens root itself again.
FolderHandle openPath(const FolderHandle& root, const std::string& path) {
    // Works on a duplicate because the loop replaces the handle at each level. For "a/b" it opens
    // "a", then "b" inside it; a level that fails leaves an invalid handle, which ends the loop
    // and is what the caller gets.
    FolderHandle folder = root.duplicate();
    std::size_t start = 0;
    while (folder.valid() && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        folder = folder.openFolder(path.substr(start, end - start));
        start = end + 1;
    }
    return folder;
}

// An entry directly below the root has the parent "", which openPath takes as the root itself.
std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns false in every case, so that callers can report and fail in one statement. The text
// comes from this thread's last failed operation, so call it before any other file operation.
bool systemError(std::string* error, const std::string& what, const std::string& path) {
    *error = "cannot " + what + " " + quoted(path) + ": " + systemText();
    return false;
}

// The walk gives the root an empty path, which would read as "" in a message.
std::string shown(const std::string& path) {
    return path.empty() ? std::string("the install folder") : quoted(path);
}

// What stands at a staged entry's name in the install folder, if it stands in
// the way of the staged entry.
bool conflict(bool stagedFolder, const FileStatus& existing, const std::string& path, std::string* error) {
    // Only folders are merged, and merging through a link would put entries wherever it points. A
    // staged file meets no conflict with an existing link, since the link itself is set aside like
    // a file.
    if (stagedFolder && existing.isLink()) {
        *error =
            quoted(path) + " in the install folder is a symbolic link; the package is not moved through it";
        return true;
    }
    if (stagedFolder && !existing.isFolder()) {
        *error = quoted(path) + " in the install folder is a file where the package has a folder";
        return true;
    }
    if (!stagedFolder && existing.isFolder()) {
        *error = quoted(path) + " in the install folder is a folder where the package has a file";
        return true;
    }
    return false;
}

// A folder of the install folder that takes staged entries: it must lie on
// the staging's mount, let this user add and remove entries, and take the
// staged folder's mode when that differs from its own (probed by setting the
// mode it already has, which changes nothing).
bool checkFolderTakesEntries(const FolderHandle& folder, std::uint64_t stagingMount, const std::string& path,
                             int stagedMode, std::string* error) {
    // A rename cannot cross from one mount to another, so a mount point inside the install folder
    // would stop the move halfway.
    if (folder.mountIdentity() != stagingMount) {
        *error =
            shown(path) + " lies on another file system (a mount point); the update cannot be moved into it";
        return false;
    }
    if (!folder.writable()) {
        *error = "cannot write to " + shown(path) + ": " + systemText();
        return false;
    }
    FileStatus info;
    if (!folder.status(&info)) return systemError(error, "inspect", path);
    // A negative stagedMode skips the probe; check passes -1 for the install folder itself, whose
    // mode the walk leaves alone. With 0755 here and 0700 staged, the probe sets 0755 again and
    // fails if this user may not change modes.
    if (stagedMode >= 0 && static_cast<int>(info.mode) != stagedMode && !folder.setMode(info.mode)) {
        *error = "cannot set the mode of " + shown(path) + ": " + systemText();
        return false;
    }
    return true;
}

// A file (or link) of the install folder that a staged file replaces.
bool checkReplaceable(const FolderHandle& parent, const std::string& name, const FileStatus& existing,
                      const std::string& path, std::string* error) {
    // Replacing a file is a matter of its folder's rights, so the parent's status is needed to
    // judge the sticky bit.
    FileStatus parentInfo;
    if (!parent.status(&parentInfo)) return systemError(error, "inspect", parentOf(path));
    if (!existing.replaceableIn(parentInfo)) {
        *error =
            quoted(path) + " belongs to another user in a folder with the sticky bit; it cannot be replaced";
        return false;
    }
    // Links and other special entries are not opened; for them the sticky bit test is the whole
    // check.
    if (!existing.isFile()) return true;
    // Opening for reading never waits: a FIFO swapped in meanwhile must not
    // hold the check.
    const FileHandle file = parent.openFile(name, FileHandle::Mode::Read);
    if (file.immutableOrAppendOnly()) {
        *error = quoted(path) + " is immutable or append-only; it cannot be replaced";
        return false;
    }
    return true;
}

// The folder below the staging's aside folder that mirrors one folder of the
// install folder, made when the first entry of it is set aside.
class AsideFolder {
public:
    // The top folder is given an owner and no parent, a nested one a parent and no owner. The
    // pointers are only borrowed, so what they point to must outlive this object.
    AsideFolder(AsideFolder* parent, const FolderHandle* owner, std::string name)
        : parent_(parent), owner_(owner), name_(std::move(name)) {}
    // Invalid when it cannot be made.
    const FolderHandle& get() {
        // Once made, the folder stays open and later calls reuse it. A failure is not remembered,
        // so the next call tries again.
        if (folder_.valid()) return folder_;
        // Asking the parent first makes the whole chain from the top down. Setting aside "a/b/c"
        // makes the aside folder, then "a", then "b" in it.
        const FolderHandle* owner = parent_ ? &parent_->get() : owner_;
        if (!owner || !owner->valid()) return folder_;
        // A folder already there is accepted and opened like a new one.
        if (!owner->makeFolder(name_, 0700) && FileError::last().kind() != FileError::Kind::Exists)
            return folder_;
        folder_ = owner->openFolder(name_);
        return folder_;
    }

private:
    AsideFolder* parent_;
    const FolderHandle* owner_;
    std::string name_;
    FolderHandle folder_;
};

// Removes from a staged folder everything that is neither a regular file nor
// a folder (the extractor makes nothing else), so that renaming the folder
// into place whole never brings a link along.
bool pruneForeign(const FolderHandle& staged, const std::string& prefix, std::string* error) {
    // All names are read before anything is removed, so the removals cannot disturb the listing.
    std::vector<std::string> names;
    if (!staged.list(&names)) return systemError(error, "read the staged folder", prefix);
    for (const std::string& name : names) {
        const std::string path = prefix + "/" + name;
        FileStatus info;
        if (!staged.statusOf(name, &info)) return systemError(error, "inspect the staged", path);
        if (info.isFile()) continue;
        if (!info.isFolder()) {
            if (!staged.removeFile(name)) return systemError(error, "remove the staged", path);
            continue;
        }
        const FolderHandle child = staged.openFolder(name);
        if (!child.valid()) return systemError(error, "open the staged folder", path);
        // A failure at any depth stops the pruning, and the caller then gives up before the folder
        // is renamed into place.
        if (!pruneForeign(child, path, error)) return false;
    }
    return true;
}

// What all levels of one walk share. With move false nothing is renamed and steps stays null; with
// move true steps must be set, and stagingMount is not read.
struct Walk {
    bool move = false;
    std::uint64_t stagingMount = 0;
    std::vector<StagedTree::Step>* steps = nullptr;
    std::string* error = nullptr;
};

// Goes through one staged folder and the install folder at the same path. A name missing there is
// moved whole, a file there is set aside and replaced, and a folder on both sides is merged by
// recursion. The first problem ends the walk; when moving, the steps recorded so far then describe
// exactly what was changed.
bool walk(Walk& w, const FolderHandle& staging, const FolderHandle& folder, const std::string& prefix,
          AsideFolder* aside) {
    std::vector<std::string> names;
    if (!staging.list(&names)) return systemError(w.error, "read the staged folder", prefix);
    for (const std::string& name : names) {
        // The aside folder lives in the staging but is not part of the package. Only the top level
        // is special: a deeper entry with the same name is moved like any other.
        if (prefix.empty() && name == StagedTree::kAsideName) continue;
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        FileStatus staged;
        if (!staging.statusOf(name, &staged)) return systemError(w.error, "inspect the staged", path);
        // Only files and folders the extractor made are moved; a link or
        // anything else found in the staging stays there.
        const bool stagedFolder = staged.isFolder();
        if (!stagedFolder && !staged.isFile()) continue;
        FileStatus existing;
        if (!folder.statusOf(name, &existing)) {
            // Only NotFound proves that the name is free; after any other error an existing entry
            // might be overlooked.
            if (FileError::last().kind() != FileError::Kind::NotFound)
                return systemError(w.error, "inspect", path);
            // The checking walk has nothing to test for a free name, since the folder around it
            // has already passed checkFolderTakesEntries.
            if (w.move) {
                if (stagedFolder) {
                    const FolderHandle stagedChild = staging.openFolder(name);
                    if (!stagedChild.valid()) return systemError(w.error, "open the staged folder", path);
                    if (!pruneForeign(stagedChild, path, w.error)) return false;
                }
                // A folder goes over with its whole content in one rename, and one Placed step
                // covers it all.
                if (!staging.rename(name, folder, name)) return systemError(w.error, "move into place", path);
                w.steps->push_back({StagedTree::Step::Kind::Placed, path, 0});
            }
            continue;
        }
        if (conflict(stagedFolder, existing, path, w.error)) return false;
        if (!stagedFolder) {
            if (!w.move) {
                if (!checkReplaceable(folder, name, existing, path, w.error)) return false;
                continue;
            }
            const FolderHandle& asideFolder = aside->get();
            if (!asideFolder.valid()) return systemError(w.error, "make room to set aside", path);
            // The old file must leave before the new one comes, and its step is recorded in
            // between. If the second rename fails, the list ends with SetAside and rollBack still
            // puts the old file back.
            if (!folder.rename(name, asideFolder, name)) return systemError(w.error, "set aside", path);
            w.steps->push_back({StagedTree::Step::Kind::SetAside, path, 0});
            if (!staging.rename(name, folder, name)) return systemError(w.error, "move into place", path);
            w.steps->push_back({StagedTree::Step::Kind::Placed, path, 0});
            continue;
        }
        // Folders exist on both sides here, so they are merged; renaming the staged one would lose
        // the install folder's own entries.
        const FolderHandle stagedChild = staging.openFolder(name);
        if (!stagedChild.valid()) return systemError(w.error, "open the staged folder", path);
        const FolderHandle existingChild = folder.openFolder(name);
        if (!existingChild.valid()) return systemError(w.error, "open folder", path);
        const unsigned stagedMode = staged.mode;
        if (!w.move) {
            if (!checkFolderTakesEntries(existingChild, w.stagingMount, path, static_cast<int>(stagedMode),
                                         w.error))
                return false;
        } else if (existing.mode != stagedMode) {
            if (!existingChild.setMode(stagedMode))
                return systemError(w.error, "set the mode of folder", path);
            // Keeps the old mode for rollBack: a folder going from 0755 to 0700 is recorded with
            // 0755.
            w.steps->push_back({StagedTree::Step::Kind::ModeChanged, path, existing.mode});
        }
        // Makes nothing on disk yet; the mirror folder appears only if a file below this folder is
        // set aside. It lives until the recursion below returns, as the deeper levels point to it.
        AsideFolder asideChild(aside, nullptr, name);
        if (!walk(w, stagedChild, existingChild, path, &asideChild)) return false;
    }
    return true;
}

// Moves one entry between two trees at the same relative path.
bool moveBetween(const FolderHandle& fromRoot, const FolderHandle& toRoot, const std::string& path,
                 std::string* error) {
    // Both parent folders are reopened from the roots for each step and must still exist. They do
    // for merged folders, because a merge leaves the staged folder in the staging.
    const FolderHandle from = openPath(fromRoot, parentOf(path));
    const FolderHandle to = openPath(toRoot, parentOf(path));
    if (!from.valid() || !to.valid()) return systemError(error, "reach the folder of", path);
    const std::string name = baseOf(path);
    if (!from.rename(name, to, name)) return systemError(error, "move back", path);
    return true;
}

// Walks the set-aside tree, whose layout alone tells where each file belongs. It goes on after a
// failure to bring back as much as possible; with several failures, error holds the last one.
bool restoreFolder(const FolderHandle& aside, const FolderHandle& folder, const std::string& prefix,
                   std::string* error) {
    std::vector<std::string> names;
    if (!aside.list(&names)) return systemError(error, "read the set-aside folder", prefix);
    bool ok = true;
    for (const std::string& name : names) {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        FileStatus info;
        if (!aside.statusOf(name, &info)) {
            ok = systemError(error, "inspect the set-aside", path);
            continue;
        }
        if (!info.isFolder()) {
            if (!aside.rename(name, folder, name)) ok = systemError(error, "put back", path);
            continue;
        }
        const FolderHandle asideChild = aside.openFolder(name);
        const FolderHandle folderChild = folder.openFolder(name);
        if (!asideChild.valid() || !folderChild.valid()) {
            ok = systemError(error, "open folder", path);
            continue;
        }
        // The recursion stands before ok, so an earlier failure does not short-circuit it and
        // leave this folder unrestored.
        ok = restoreFolder(asideChild, folderChild, path, error) && ok;
    }
    return ok;
}

std::string removalStep(FolderHandle::RemovalFailure::Step step) {
    switch (step) {
        case FolderHandle::RemovalFailure::Step::Inspect:
            return "inspect";
        case FolderHandle::RemovalFailure::Step::Open:
            return "open folder";
        case FolderHandle::RemovalFailure::Step::OpenUp:
            return "open up folder";
        case FolderHandle::RemovalFailure::Step::Read:
            return "read folder";
        case FolderHandle::RemovalFailure::Step::Remove:
            break;
    }
    return "remove";
}

}  // namespace

// Dry run of moveInto: it renames nothing, and the only thing it sets is a mode that a folder
// already has.
bool StagedTree::check(Folder staging, Folder folder, std::string* error) {
    const FolderHandle stagingFolder = FolderHandle::borrow(staging);
    const FolderHandle installFolder = FolderHandle::borrow(folder);
    Walk w;
    w.stagingMount = stagingFolder.mountIdentity();
    w.error = error;
    // The walk tests the folders it descends into, so the install folder itself is tested here.
    if (!checkFolderTakesEntries(installFolder, w.stagingMount, "", -1, error)) return false;
    AsideFolder aside(nullptr, &stagingFolder, kAsideName);
    return walk(w, stagingFolder, installFolder, "", &aside);
}

// Steps are appended to the caller's list. After a failure the list holds the changes already
// made, ready to be given to rollBack.
bool StagedTree::moveInto(Folder staging, Folder folder, std::vector<Step>* steps, std::string* error) {
    const FolderHandle stagingFolder = FolderHandle::borrow(staging);
    Walk w;
    w.move = true;
    w.steps = steps;
    w.error = error;
    AsideFolder aside(nullptr, &stagingFolder, kAsideName);
    return walk(w, stagingFolder, FolderHandle::borrow(folder), "", &aside);
}

bool StagedTree::rollBack(Folder staging, Folder folder, const std::vector<Step>& steps, std::string* error) {
    const FolderHandle stagingFolder = FolderHandle::borrow(staging);
    const FolderHandle installFolder = FolderHandle::borrow(folder);
    // May be missing when no file was replaced; that matters only if a SetAside step turns up.
    const FolderHandle aside = stagingFolder.openFolder(kAsideName);
    bool ok = true;
    // Every step is undone even when one cannot be: the more of the old
    // version is back, the better. The first failure is the one reported.
    std::string first;
    // Reverse order frees each name before it is needed. For a replaced file the steps are
    // SetAside, Placed, so the new file goes back to the staging first and then the old one
    // returns. A folder's mode is restored after the entries below it, as its step was recorded
    // before theirs.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        std::string problem;
        bool done = true;
        switch (step->kind) {
            case Step::Kind::Placed:
                done = moveBetween(installFolder, stagingFolder, step->path, &problem);
                break;
            case Step::Kind::SetAside:
                done = aside.valid() ? moveBetween(aside, installFolder, step->path, &problem)
                                     : systemError(&problem, "open the set-aside folder for", step->path);
                break;
            case Step::Kind::ModeChanged: {
                const FolderHandle changed = openPath(installFolder, step->path);
                done = changed.valid() && changed.setMode(step->oldMode);
                if (!done) systemError(&problem, "restore the mode of folder", step->path);
                break;
            }
        }
        // ok is still true only at the first failure, so later problems do not overwrite its text.
        if (!done && ok) first = problem;
        ok = ok && done;
    }
    if (!ok) *error = first;
    return ok;
}

bool StagedTree::restoreSetAside(Folder staging, Folder folder, std::string* error) {
    const FolderHandle aside = FolderHandle::borrow(staging).openFolder(kAsideName);
    if (!aside.valid()) {
        // No aside folder means that nothing was set aside, which counts as success; any other
        // reason for not opening it is an error.
        return FileError::last().kind() == FileError::Kind::NotFound ||
               systemError(error, "open", kAsideName);
    }
    return restoreFolder(aside, FolderHandle::borrow(folder), "", error);
}

// On failure error is filled from the removal's own record, not from the thread's last error.
bool StagedTree::remove(Folder parent, const std::string& name, std::string* error) {
    FolderHandle::RemovalFailure failure;
    if (FolderHandle::borrow(parent).removeTree(name, &failure)) return true;
    // Said of the entry that failed, then of each folder around it, inner
    // first: cannot remove "b": ... (in "a") (in "staging").
    *error = "cannot " + removalStep(failure.step) + " " + quoted(failure.path.back()) + ": " +
             failure.error.text();
    // The path runs from the outermost folder to the failed entry, so the + 1 skips the entry
    // already named above.
    for (auto folder = failure.path.rbegin() + 1; folder != failure.path.rend(); ++folder)
        *error += " (in " + quoted(*folder) + ")";
    return false;
}

}  // namespace engine::extension
