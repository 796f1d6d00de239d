// Ombrel: the quick-phrase manager. Takes no arguments.
#include "phrases/phrase_manager.h"
#include "services/services.h"

int main(int argc, char* argv[]) { services::end_process(phrases::start_phrase_manager_program(argc, argv)); }
