#include "tests/support/programs.h"

#include <QFile>
#include <unistd.h>

namespace testing_support {

bool place_program(const QString& built_program, const QString& placed_path) {
    if (::link(QFile::encodeName(built_program).constData(), QFile::encodeName(placed_path).constData()) == 0)
        return true;
    return QFile::copy(built_program, placed_path);
}

}  // namespace testing_support
