#pragma once
// The main program's links to its two companion programs, which lie beside it
// in the program folder: the updater Vantrel, started about a second after
// every start and again when 检查更新 finds a newer version, and the phrase
// manager Ombrel, which takes over from the main program.
#include <string>

namespace shell {

// The absolute path of a program in the program folder.
std::string companion_program_path(const char* program_name);

// Handler of 时钟_更新 (the main window stops the timer first): starts the
// updater, after writing the built-in version number into the settings when
// none is there. A missing updater ends the main program after a message and
// the maker's home page.
void start_updater();

// 检查更新: fetches the version file and either says that this is the newest
// version or arms 时钟_更新 at 1 ms, so the updater starts from the message
// loop.
void check_for_update();

// 快捷短语管理: closes the eight phrase databases, starts the phrase manager
// and ends the main program at once. A missing phrase manager only shows a
// message.
void start_phrase_manager();

// Sets the main window's hooks kStartUpdater, kCheckForUpdate and
// kStartPhraseManager to the three routines above.
void install_update_and_companions();

}  // namespace shell
