/*
 * Fills a program folder for end-to-end runs with a hard link or copy of the built program and
 * with minimal companion files.
 */
#include "tests/support/programs.h"

#include <QFile>
#include <unistd.h>

namespace testing_support {

bool place_program(const QString& built_program, const QString& placed_path) {
    // link fails across file systems or when the target already exists; the copy is then tried,
    // and QFile::copy also refuses to overwrite an existing file.
    if (::link(QFile::encodeName(built_program).constData(), QFile::encodeName(placed_path).constData()) == 0)
        return true;
    return QFile::copy(built_program, placed_path);
}

bool place_companions(const QString& program_folder) {
    QFile library(program_folder + QStringLiteral("/libPalvex.so"));
    if (!library.open(QIODevice::WriteOnly)) return false;
    QFile updater(program_folder + QStringLiteral("/Vantrel"));
    // The library file is created empty. The updater is a shell script that exits with status 0,
    // made executable for its owner only.
    if (!updater.open(QIODevice::WriteOnly) || updater.write("#!/bin/sh\nexit 0\n") < 0) return false;
    updater.close();
    return updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace testing_support
