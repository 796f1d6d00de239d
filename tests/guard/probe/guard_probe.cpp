// Takes the single-instance guard. As the first copy it writes "first" to
// <dir>/<pid>.first, appends "activated" there on every activation and runs
// until killed (at most a minute). As a later copy it writes <dir>/<pid>.second
// and ends inside the guard. With "stall" the first copy never runs its event
// loop, so activation requests go unanswered.
//   guard_probe <dir> <guard name> [stall]
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <string>

#include <unistd.h>

#include "common/single_instance.h"

namespace {

void append(const QString& path, const QByteArray& line) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(line);
        file.close();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    QCoreApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString base = dir + QLatin1Char('/') + QString::number(getpid());
    std::string name = argv[2];

    common::GuardOptions options;
    options.activate_running_copy = true;
    options.on_second_copy = [&] { append(base + QStringLiteral(".second"), "second\n"); };
    if (!common::single_instance_guard(name, options)) return 3;  // not reached: the guard ends the copy

    common::set_activation_handler([&] { append(base + QStringLiteral(".first"), "activated\n"); });
    append(base + QStringLiteral(".first"), "first\n");
    if (argc > 3 && std::string(argv[3]) == "stall") {
        sleep(60);
        return 0;
    }
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
