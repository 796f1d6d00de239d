#pragma once
// The program entry's preparations.

namespace shell {

// Sets the program-wide values to their start values: the program folder,
// the character formats, code page 936 and the screen DPI (read here, so a
// QGuiApplication must exist).
void init_program_globals();

}  // namespace shell
