#pragma once
// The parts of a restore's swap that the swap itself (restore_swap.cpp) and
// the next start's completion of a swap cut off (restore_recovery.cpp) share:
// the journal, the moves, and the putting away of the old files. Inside the
// shell only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "main/shell/restore_swap.h"

namespace shell::swap_parts {

namespace fs = std::filesystem;

inline constexpr const char* kJournalName = "journal";
inline constexpr const char* kDoneSuffix = ".done";

// Tells the step observer (tests) what comes next.
void step(const std::string& what);

bool exists_here(const fs::path& path);

// Moves a file by renaming it (replacing whatever file is at the target),
// making the target's folders first.
common::Status move_path(const fs::path& from, const fs::path& to);

// The files (and links) below a folder, relative to it, sorted; none when
// the folder is not there.
std::vector<std::string> files_below(const fs::path& folder);

// ---- the journal ----

struct Journal {
    std::string phase;  // preparing, swapping, swapped, done
    SwapPlan plan;
    std::string old_files_kept_in;  // done: where the old files went; empty: the trash
};

// Writes the journal as one atomic file; its last line holds a checksum of
// the lines before it.
common::Status write_journal(const std::string& staging, const Journal& journal);

// The journal of a staging folder; nothing when there is none, or when it is
// not whole (no mark, no end line, a checksum that does not match, a phase
// that is none of the four): a journal that was cut short or damaged is never
// read as another state.
std::optional<Journal> read_journal(const std::string& staging);

// ---- the moves ----

struct Places {
    fs::path case_folder;
    fs::path staging;
    fs::path old_folder() const { return staging / "old"; }
    fs::path new_root(const SwapPlan& plan) const {
        return plan.root.empty() ? staging / "new" : staging / "new" / plan.root;
    }
};

// Makes every move of the plan that is not made yet: the old files aside,
// then the new ones in. Safe to run again after a kill.
common::Status move_forward(const Places& places, const SwapPlan& plan);

// Undoes every move of the plan that was made, last first.
common::Status move_back(const Places& places, const SwapPlan& plan);

// A free name beside the wanted one: the name itself, or it + "-2", "-3" …
fs::path free_name(const fs::path& wanted);

// After the swap: the old files go to the trash or into plan.kept_folder, the
// journal says so and the folder takes its ".done" name (staging follows).
// Returns where the old files went: empty for the trash, else the kept
// folder. Fails when they can go to neither: they stay in old/.
common::Result<std::string> finish(const Places& places, const SwapPlan& plan, std::string& staging);

// Where the old files went by what the disk shows (the journal "done" says
// so, and otherwise the kept folder exists only when they went there).
std::string where_old_files_went(const Journal& journal);

// Gives the staging folder a name beside the case folder that the user sees
// (a free variant of wanted), so that what lies in it is never hidden and it
// is not taken for a restore to finish again; staging follows. False when it
// keeps its name.
bool bring_into_sight(std::string& staging, const fs::path& wanted);

// Waits for the staging folder's lock (a restore that is still running holds
// it) and keeps it; -1 when the folder cannot be opened.
int lock_folder(const std::string& folder, bool wait);

void remove_folder(const std::string& folder);

}  // namespace shell::swap_parts
