#include "common/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

namespace common {

namespace {
// Marks the application once the translation is in, so that every copy of
// this code in the process (programs and the report library) sees it.
constexpr const char* kInstalledMark = "mervo_zh_CN_translation";
}  // namespace

bool install_chinese_translation() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    if (application->property(kInstalledMark).toBool()) return true;
    auto* translator = new QTranslator(application);
    // qt_zh_CN is the catalogue that pulls in qtbase_zh_CN and the rest.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    application->setProperty(kInstalledMark, true);
    return true;
}

}  // namespace common
