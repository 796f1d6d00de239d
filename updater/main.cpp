// Vantrel: the updater. Takes no arguments; shows a window only when a newer
// version than the installed one is published.
#include "services/services.h"
#include "updater/update_window.h"

int main(int argc, char* argv[]) { services::end_process(updater::start_updater_program(argc, argv)); }
