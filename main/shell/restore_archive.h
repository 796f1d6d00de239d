#pragma once
// The work of a restore, on any thread, showing nothing: the archive checked,
// extracted and its databases checked beside the case folder, then swapped in
// (restore_swap.h).
#include <QString>
#include <memory>
#include <string>

#include "archive/zip.h"
#include "common/progress_counter.h"
#include "common/result.h"
#include "main/shell/restore_swap.h"

namespace shell {

// Why a restore failed; in every case but one (left_for_next_start) the case
// folder is as it was.
enum class RestoreFailure {
    None,
    Archive,       // cannot be read, refused (unsafe names, links, encryption, too many entries) or damaged
    NoCaseData,    // no case database at its top, nor in its one folder
    NotADatabase,  // a case database that does not open with the password and its layout
    Damaged,       // a case database that fails SQLite's integrity check
    Space,         // its expanded size (as its directory claims it) exceeds the free space
    OtherDisk,     // a folder whose files the swap moves is on another file system than the staging folder
    Files,         // the files could not be moved (all moves undone)
};

struct RestoreOutcome {
    RestoreFailure failure = RestoreFailure::None;
    common::Fault fault = common::Fault::Other;  // Archive and Files: the cause
    std::string bad_database;                     // NotADatabase and Damaged: its file name
    std::string other_disk;                       // OtherDisk: that folder
    std::string kept_folder;  // success: where the replaced files lie when the trash could not take them
    // Files: not every move could be undone; the next start of the program
    // finishes the restore or puts the old files back.
    bool left_for_next_start = false;
    // Success: the finished staging folder, to be removed (remove()) once the
    // user has been told; its end removes it too.
    std::shared_ptr<RestoreStaging> staging;
};

// Restores the archive into the case folder (the real folder, when
// case_data_folder is a link; refused when a folder whose files it moves lies
// on another file system than the folder beside it, where it stages). The
// archive is refused before
// anything is written when it cannot be read, holds more than
// archive::kMaxArchiveEntries entries, or does not fit on the disk (the sizes
// its directory claims, added with a check for overflow); it is then
// extracted (each entry checked, never beyond its claimed size) into a staging
// folder beside the case folder. The case data is its top, or its one folder
// when that holds the case databases (a zip made of the case folder itself);
// every case database in it must open with the program's password, carry its
// layout and pass SQLite's integrity check. Only then is anything replaced,
// by a swap written down before it is made (restore_swap.h): every file lying
// directly in the case folder, and whatever stands where a new file goes (in
// subfolders too), is put aside, the archive's files take their places
// (journals of its databases stay out), and the files put aside go to the
// trash, or, when the trash does not take all of them, into the folder
// kept_folder (a free variant of that name) with the same relative paths.
// Any failure of a move undoes every move.
RestoreOutcome restore_archive(const std::string& archive, const std::string& case_data_folder,
                               const std::string& kept_folder, archive::ZipUnit& zip,
                               common::ProgressCounter* progress = nullptr);

// The message of a failed restore: "还原失败！" followed by the cause (what is
// wrong with the archive or its databases, the free space, the disk) and
// whether the old data is unchanged.
QString restore_failure_text(const RestoreOutcome& outcome);

}  // namespace shell
