// Registers the global hot key on the X display of $DISPLAY and reports on
// standard output: "id <n>" after registering, "pressed <n>" for each press,
// "unregistered" after the command "unregister" on standard input. Ends on
// "quit", at the end of its input or after a minute.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "ui/hot_key.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const int id = ui::register_global_hot_key([](int pressed) {
        std::printf("pressed %d\n", pressed);
        std::fflush(stdout);
    });
    std::printf("id %d\n", id);
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "unregister") {
                ui::unregister_global_hot_key(id);
                std::printf("unregistered\n");
                std::fflush(stdout);
            } else if (command == "quit") {
                app.quit();
            }
        }
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
