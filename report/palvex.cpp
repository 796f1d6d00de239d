// The exported C entry points of libPalvex.so. Everything else in the library
// is hidden (see palvex.map).
#include "report/palvex.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <memory>
#include <utility>

#include "report/report_document.h"
#include "report/report_preview.h"

#define PALVEX_EXPORT __attribute__((visibility("default")))

namespace {

// The caller's Qt application when it has a suitable one on this thread;
// otherwise one made for the length of the call.
class ApplicationForCall {
public:
    // widgets: a QApplication is needed (windows); otherwise a
    // QGuiApplication suffices and a new one draws nothing on screen.
    explicit ApplicationForCall(bool widgets) {
        if (QCoreApplication* existing = QCoreApplication::instance()) {
            const bool kind = widgets ? qobject_cast<QApplication*>(existing) != nullptr
                                      : qobject_cast<QGuiApplication*>(existing) != nullptr;
            // Windows live on the application's thread only.
            ready_ = kind && (!widgets || QThread::currentThread() == existing->thread());
            return;
        }
        if (widgets) {
            // Without any display, QApplication would abort the process.
            if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                return;
            own_ = std::make_unique<QApplication>(argc_, argv_);
        } else {
            argc_ = 3;
            own_ = std::make_unique<QGuiApplication>(argc_, argv_);
        }
        ready_ = true;
    }
    bool ready() const { return ready_; }

private:
    // Qt keeps references to argc and argv for the application's lifetime.
    char name_[7] = "palvex";
    char platform_option_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platform_option_, platform_, nullptr};
    int argc_ = 1;
    std::unique_ptr<QCoreApplication> own_;
    bool ready_ = false;
};

// The 病历号 for the next report made on this thread.
thread_local QString next_patient_key;

palvex::ReportTexts take_texts(const char* const texts[PALVEX_REPORT_TEXT_COUNT]) {
    palvex::ReportTexts result = palvex::ReportTexts::from_utf8(texts);
    result.patient_key = std::exchange(next_patient_key, QString());
    return result;
}

}  // namespace

extern "C" PALVEX_EXPORT void SetReportPatientKey(const char* patient_key) {
    next_patient_key = patient_key != nullptr ? QString::fromUtf8(patient_key) : QString();
}

extern "C" PALVEX_EXPORT int PrintReport(const char* t1, const char* t2, const char* t3, const char* t4,
                                         const char* t5, const char* t6, const char* t7, const char* t8,
                                         const char* t9, const char* t10, const char* t11,
                                         const char* t12, const char* t13) {
    const char* const texts[PALVEX_REPORT_TEXT_COUNT] = {t1, t2, t3, t4, t5, t6, t7,
                                                         t8, t9, t10, t11, t12, t13};
    const palvex::ReportTexts report = take_texts(texts);
    ApplicationForCall application(true);
    if (!application.ready()) return 0;
    palvex::run_preview(report);  // in Chinese: the preview installs the translation
    return 1;
}

extern "C" PALVEX_EXPORT int RenderReportToPdf(const char* pdf_path,
                                               const char* const texts[PALVEX_REPORT_TEXT_COUNT]) {
    const palvex::ReportTexts report = take_texts(texts);
    if (pdf_path == nullptr || *pdf_path == '\0') return 0;
    ApplicationForCall application(false);
    if (!application.ready()) return 0;
    return palvex::write_report_pdf(report, QString::fromUtf8(pdf_path)) ? 1 : 0;
}
