#include "tests/support/qt_app.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <QFont>

namespace testing_support {

QString offscreen_screen_config(int width, int height, int dpi) {
    // One file per screen, shared by every test process. It is written only
    // when missing or different, whole under a name of its own and renamed
    // into place, so that no process ever finds it missing or half written.
    const QString path =
        QDir::temp().filePath(QStringLiteral("mervo_offscreen_%1x%2_%3.json").arg(width).arg(height).arg(dpi));
    const QByteArray text = QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, )"
                                           R"("height": %2, "logicalDpi": %3, "logicalBaseDpi": 96, "dpr": 1}]})")
                                .arg(width)
                                .arg(height)
                                .arg(dpi)
                                .toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return path;
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return {};
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return {};
    }
    return path;
}

QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is 800 x 800 unless told otherwise: a screen with
    // room for every window at its design size, as the tests of sizes and
    // places expect (the tests of small screens choose their own).
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        static const QString config = offscreen_screen_config(3840, 2160, 96);
        if (!config.isEmpty()) qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
    static int argc = 1;
    static char name[] = "mervo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

}  // namespace testing_support
