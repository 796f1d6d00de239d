#pragma once
// One running copy per user and guard name.
//
// The first copy holds an exclusive flock on a lock file in the user's private
// runtime folder for the life of the process (the kernel releases it when the
// process ends, however it ends), and listens on a per-user local socket for
// "activate" requests. A later copy cannot take the lock: it runs its
// on_second_copy routine, shows its message when asked, asks the first copy to
// activate itself and ends.
#include <functional>
#include <string>

namespace common {

// Title of the message box that a second copy shows.
inline constexpr const char* kGuardMessageTitle = "友情提醒:";
// The message when none is given.
inline constexpr const char* kGuardDefaultMessage = "对不起,该进程已打开!";

struct GuardOptions {
    bool show_message = false;
    std::string message;
    int message_style = 0;
    bool activate_running_copy = false;
    std::function<void()> on_second_copy;
    // Shows the message in a box titled kGuardMessageTitle (with message_style).
    // Without it the message goes to the standard error stream.
    std::function<void(const std::string& text)> show_message_box;
    std::function<void()> end_program;  // default: _exit(0)
};

// First copy: takes the guard and returns true (the guard lives for the
// process). Second copy: runs on_second_copy, shows the message when asked,
// asks the first copy to activate, then calls end_program (does not return
// unless end_program returns, then returns false).
// An empty event_name is replaced, in the caller's variable too, by the MD5
// text of the GBK bytes of the built-in name. When the guard cannot be set up
// at all (no safe runtime folder, no lock file), the program runs unguarded and
// the call returns true.
// In the first copy the activation listener needs a QCoreApplication and runs
// on the thread that made the call.
bool single_instance_guard(std::string& event_name, GuardOptions options);

// In the first copy: what "activate" does. Runs on the GUI thread. A request
// from a copy started from an executable of another file name is ignored.
void set_activation_handler(std::function<void()> handler);

// The process lookup: pid of the first other process of this user (lowest pid
// first) whose executable's file name (/proc/<pid>/exe, not the 15-byte comm)
// equals exe_name, compared byte for byte or with ASCII letters folded; 0 when
// none.
int find_process_id_by_exe_name(const std::string& exe_name, bool case_sensitive = false);

// The user's private runtime folder used by the guard: $XDG_RUNTIME_DIR when it
// is a real folder owned by the user and closed to others, otherwise
// /tmp/mervo-<uid> (created with mode 0700, checked the same way). Empty when
// no safe folder can be had.
std::string user_runtime_folder();

}  // namespace common
