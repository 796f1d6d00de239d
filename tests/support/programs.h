#pragma once
#include <QString>

namespace testing_support {

// Places a built program into a program folder for an end-to-end run. A
// program finds its folder through /proc/self/exe, so it must lie in the folder
// itself: a hard link, or a copy where none can be made. True on success.
bool place_program(const QString& built_program, const QString& placed_path);

// Puts the companions the main program's start-up looks for into the program
// folder: an empty report library file and an updater that ends at once (a
// missing one ends the program a second after its start). True on success.
bool place_companions(const QString& program_folder);

}  // namespace testing_support
