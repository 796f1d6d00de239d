// A second process for the restore tests: a real restore that the test kills
// (kill -9) at one of its steps. At the step numbered <stop> (every journal
// write and every file move is a step, counted from 1) it writes the number
// and the step on stdout and waits to be killed; when the restore ends before
// that step it writes "done" (or "failed") and ends.
//
//   restorer <case folder> <archive> <kept folder> <stop>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/zip.h"
#include "main/shell/restore_archive.h"
#include "main/shell/restore_swap.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    QCoreApplication application(argc, argv);
    const long stop = std::atol(argv[4]);
    long count = 0;
    shell::set_restore_step_observer([&](const std::string& step) {
        if (++count != stop) return;
        std::printf("%ld %s\n", count, step.c_str());
        std::fflush(stdout);
        for (;;) ::pause();
    });
    archive::ZipUnit zip;
    const shell::RestoreOutcome outcome = shell::restore_archive(argv[2], argv[1], argv[3], zip);
    std::printf("%s\n", outcome.failure == shell::RestoreFailure::None ? "done" : "failed");
    std::fflush(stdout);
    return 0;
}
