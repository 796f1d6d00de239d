#pragma once
// The swap of a restore, written down before it is made, and its completion
// at the next start when the program was killed in the middle.
//
// A restore works in a staging folder beside the case folder (beside the
// real one, when the case folder is a link, so that every move is a rename
// on one file system), ".mervo-restore-" + six characters, locked (flock) for
// as long as its process works in it. It holds "new/" (the extracted
// archive), "old/" (the files the restore replaces, from the moment they are
// put aside until they go to the trash) and "journal", written as one
// common::AtomicFile at every change of phase and closed by a checksum line,
// so that a journal cut short or damaged never reads as another phase:
//
//   preparing  the archive is being extracted and checked; the case folder is
//              untouched
//   swapping   with the plan: the files to put aside (case folder → old/) and
//              the files to move in (new/ → case folder); the moves run
//   swapped    every move is made and on the disk; the old files go to the
//              trash (or, when it takes not all, into the kept folder, whose
//              free name the plan fixed before anything moved)
//   done       with where the old files went; the folder is then renamed to
//              its name + ".done" and removed once the user has been told
//
// At the next start, before any missing database is created,
// finish_interrupted_restores finishes a swap that was under way (or, when
// that cannot be done, puts every old file back), sends old files that still
// wait to the trash, removes the staging folder, and says in a message box
// which it did. Without a journal it can trust it decides from the disk:
// every old file whose place in the case folder is free goes back, and a
// folder that still holds anything is never removed but renamed to
// "还原中断时暂存的数据" + the date-time text beside the case folder, which the
// message names. Nothing stays hidden: a staging folder whose old files can
// go nowhere is likewise renamed into sight.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace shell {

inline constexpr const char* kRestoreStagingPrefix = ".mervo-restore-";

// What a swap moves; paths relative to the case folder (and to old/, and to
// new/ + root).
struct SwapPlan {
    std::string root;                // where the case data lies in new/: "" or one folder
    std::vector<std::string> aside;  // case folder → old/
    std::vector<std::string> in;     // new/root → case folder
    std::string kept_folder;         // where the old files go when the trash takes not all of them
};

// The case folder as the swap sees it: the real folder that a link leads to
// (without a trailing slash); the path itself when it cannot be resolved.
std::string real_case_folder(const std::string& case_data_folder);

// The staging folder of a running restore, locked while this lives; removed
// with it unless kept.
class RestoreStaging {
public:
    // Makes a new staging folder beside the case folder and writes the
    // journal "preparing".
    static common::Result<std::unique_ptr<RestoreStaging>> create(const std::string& case_folder);
    ~RestoreStaging();
    RestoreStaging(const RestoreStaging&) = delete;
    RestoreStaging& operator=(const RestoreStaging&) = delete;

    const std::string& path() const { return path_; }
    std::string new_folder() const { return path_ + "/new"; }

    // Writes the plan and makes the moves (see above). When a move fails
    // every move is undone; when even that fails the staging folder stays for
    // the next start (kept() is then true). On success the old files have
    // gone to the trash or into the kept folder (a free variant of
    // plan.kept_folder; returned, empty for the trash) and the folder is
    // renamed to its ".done" name; when they can go to neither, they stay in
    // its old/ (returned), and the folder stays under a name the user sees.
    common::Result<std::string> swap(SwapPlan plan);

    bool kept() const { return keep_; }
    // Removes the folder now (after the user has been told), unless it stays
    // for the next start.
    void remove();

private:
    RestoreStaging() = default;
    std::string case_folder_;
    std::string path_;
    int lock_fd_ = -1;
    bool keep_ = false;
};

// Finishes, undoes or removes what restores killed in the middle left beside
// case_data_folder, and tells the user (one message box each). A restore still
// running in another process is waited for.
void finish_interrupted_restores(const std::string& case_data_folder);

// Called before every journal write and every file move of a restore, with a
// short description ("aside 个人信息.edb"), on the restoring thread; tests stop
// a real restore there. An empty function removes it.
using RestoreStepObserver = std::function<void(const std::string& step)>;
void set_restore_step_observer(RestoreStepObserver observer);

}  // namespace shell
