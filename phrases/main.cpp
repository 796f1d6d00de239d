// Ombrel: the quick-phrase manager. Takes no arguments.
#include "phrases/phrase_manager.h"

int main(int argc, char* argv[]) { return phrases::start_phrase_manager_program(argc, argv); }
