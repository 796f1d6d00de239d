#pragma once
// Loading of the report library libPalvex.so from the program folder at its
// first use. A library that cannot be loaded, or lacks its function, gives a
// failure with a message ready to show; it never ends the program.
#include <QString>
#include <array>
#include <mutex>

namespace palvex {

inline constexpr char kLibraryFileName[] = "libPalvex.so";

// The thirteen report texts as zero-terminated UTF-8; null is an empty text.
using ReportTextPointers = std::array<const char*, 13>;

// Outcome of a call through the loader. called is false when the library or
// its function could not be had; error then says why.
struct ReportCall {
    bool called = false;
    int result = 0;  // the function's own result when called
    QString error;
};

class ReportLibrary {
public:
    // library_path: the file to load (normally the program folder's libPalvex.so).
    explicit ReportLibrary(QString library_path);
    ReportLibrary(const ReportLibrary&) = delete;
    ReportLibrary& operator=(const ReportLibrary&) = delete;
    // A loaded library stays loaded for the life of the process: windows and
    // connections it made may outlive any call.
    ~ReportLibrary() = default;

    const QString& path() const { return path_; }

    // Loads the library unless it is loaded already. A failed attempt is
    // tried again at the next call. False with a message when it cannot be had.
    bool load(QString* error = nullptr);

    // PrintReport: shows the print preview and returns when it is closed.
    // patient_key (UTF-8, null or empty: none) is the patient's 病历号 for the
    // pages' running header; a library without SetReportPatientKey prints
    // without it.
    ReportCall print_report(const ReportTextPointers& texts, const char* patient_key = nullptr);
    // RenderReportToPdf: writes the report to pdf_path (UTF-8) without a dialog.
    ReportCall render_report_to_pdf(const char* pdf_path, const ReportTextPointers& texts,
                                    const char* patient_key = nullptr);

private:
    using PrintFn = int (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                            const char*, const char*, const char*, const char*, const char*, const char*,
                            const char*);
    using RenderFn = int (*)(const char*, const char* const*);
    using SetKeyFn = void (*)(const char*);

    bool load_locked(QString* error);

    QString path_;
    std::mutex mutex_;
    void* handle_ = nullptr;
    PrintFn print_ = nullptr;
    RenderFn render_ = nullptr;   // may be missing from an older library
    SetKeyFn set_key_ = nullptr;  // likewise
};

// The program folder's libPalvex.so (beside the running executable), shared by
// the whole program.
ReportLibrary& program_report_library();

}  // namespace palvex
