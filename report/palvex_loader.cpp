/*
 * Opens libPalvex.so lazily and forwards report calls to it. Each call loads the library under the
 * mutex and copies its function pointers, then calls them after the lock is released, so a
 * long-open print preview never blocks other callers. PrintReport is required. RenderReportToPdf
 * and SetReportPatientKey are optional and may be null. The patient key is set just before each
 * report call.
 */
#include "report/palvex_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace palvex {

namespace {

QString last_dl_error() {
    const char* text = dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

// Without a QCoreApplication, the folder is taken from the executable's /proc/self/exe path with
// its last segment cut off.
QString program_folder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

}  // namespace

ReportLibrary::ReportLibrary(QString library_path) : path_(std::move(library_path)) {}

bool ReportLibrary::load(QString* error) {
    std::lock_guard lock(mutex_);
    return load_locked(error);
}

// Caller must hold mutex_. handle_ is set only after PrintReport is found, so a failed attempt
// leaves no state behind and the next call tries again.
bool ReportLibrary::load_locked(QString* error) {
    if (handle_ != nullptr) return true;
    const QString name = QFileInfo(path_).fileName();
    // Clears any stale dlerror text so that the message reported is the one from this dlopen.
    dlerror();
    void* handle = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) *error = QStringLiteral("无法加载打印组件%1：%2").arg(name, last_dl_error());
        return false;
    }
    dlerror();
    auto* print = reinterpret_cast<PrintFn>(dlsym(handle, "PrintReport"));
    if (print == nullptr) {
        if (error != nullptr)
            *error = QStringLiteral("打印组件%1中没有PrintReport函数：%2").arg(name, last_dl_error());
        // The handle is closed when PrintReport is missing, so a partly usable library is never
        // kept.
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    print_ = print;
    render_ = reinterpret_cast<RenderFn>(dlsym(handle, "RenderReportToPdf"));
    set_key_ = reinterpret_cast<SetKeyFn>(dlsym(handle, "SetReportPatientKey"));
    return true;
}

ReportCall ReportLibrary::print_report(const ReportTextPointers& texts, const char* patient_key) {
    ReportCall call;
    PrintFn print = nullptr;
    SetKeyFn set_key = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!load_locked(&call.error)) return call;
        print = print_;
        set_key = set_key_;
    }
    // Also without a key: no key left over from an earlier call.
    if (set_key != nullptr) set_key(patient_key);
    call.result = print(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7],
                        texts[8], texts[9], texts[10], texts[11], texts[12]);
    call.called = true;
    return call;
}

ReportCall ReportLibrary::render_report_to_pdf(const char* pdf_path, const ReportTextPointers& texts,
                                               const char* patient_key) {
    ReportCall call;
    RenderFn render = nullptr;
    SetKeyFn set_key = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!load_locked(&call.error)) return call;
        render = render_;
        set_key = set_key_;
    }
    if (render == nullptr) {
        call.error = QStringLiteral("打印组件%1中没有RenderReportToPdf函数。").arg(QFileInfo(path_).fileName());
        return call;
    }
    if (set_key != nullptr) set_key(patient_key);
    // The 13 pointers are passed as one contiguous array through texts.data().
    call.result = render(pdf_path, texts.data());
    call.called = true;
    return call;
}

ReportLibrary& program_report_library() {
    // The function-local static is built once, on first use, and is thread-safe.
    static ReportLibrary library(program_folder() + u'/' + QString::fromLatin1(kLibraryFileName));
    return library;
}

}  // namespace palvex
