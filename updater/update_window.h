#pragma once
// 窗口_升级提示, the start window of the updater Vantrel, and the updater's
// program-wide values. The window is shown only when a newer version than the
// installed one is published; its three buttons upgrade now, ignore this
// version or cancel. Every choice ends the program, except a Cancel in the
// ignore question, a failed settings write and a download the user stopped.
#include <QString>
#include <functional>
#include <string>

#include "ui/window_base.h"

class QPushButton;
class QTextEdit;

namespace updater {

// The setup program's file name in the updater's folder; a file appears
// there only once the publisher's signature holds for it.
inline constexpr const char* kSetupProgramName = "mervo-setup.run";

struct UpdaterGlobals {
    int code_page = 936;
    std::string program_folder;         // the updater's own folder, no trailing "/"
    std::string update_ini_local_path;  // the version file's local copy
};
UpdaterGlobals& globals();

// True when a process of this user runs an executable of that file name
// (compared byte for byte, or with ASCII letters folded).
bool is_process_running(const std::string& exe_name, bool case_sensitive);

// The version file's values, read once when the window is made, so that
// what the window offers stays one version even when the shared local copy is
// fetched anew meanwhile.
struct PublishedVersion {
    std::string version_text;
    std::string change_log_address;
    std::string setup_address;
    std::string automatic;
};

class UpdateWindow : public ui::WindowBase {
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    QTextEdit* 编辑框_升级日志 = nullptr;
    QPushButton* 按钮_升级 = nullptr;
    QPushButton* 按钮_忽略升级 = nullptr;
    QPushButton* 按钮_取消 = nullptr;

    // Whether the main program runs (tests replace the process lookup).
    std::function<bool()> main_program_running;

    // The created handler: removes what killed downloads left, then ends the
    // program unless the main program runs and a newer version is published;
    // then shows the window with the change log.
    void check_published_version();
    // Downloads the setup program (or opens the download page). The download
    // may be stopped: then the window stays for another choice.
    void upgrade_now();
    void ignore_this_version();
    void cancel_upgrade();

    const PublishedVersion& published() const { return published_; }

private:
    std::string settings_path() const;
    void remove_leftovers_of_killed_downloads();
    void download_failed();

    PublishedVersion published_;
};

// The program entry: prepares the program, makes the window and runs the
// message loop until it is gone.
int start_updater_program(int argc, char* argv[]);

}  // namespace updater
