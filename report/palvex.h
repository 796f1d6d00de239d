#pragma once
// The C entry points of the report library libPalvex.so.
//
// Every function takes the thirteen report texts in their fixed order (title;
// name, sex, mobile number, age, identity number, nationality, home address,
// occupation, marital status; case body; print date; a last, normally empty,
// text). Each is a zero-terminated UTF-8 text; a null pointer is an empty text
// and invalid UTF-8 is shown with replacement characters.
//
// The main program does not link this library: it loads it with dlopen through
// palvex_loader.h. The declarations here are for that loader and for tests.

#ifdef __cplusplus
extern "C" {
#endif

#define PALVEX_REPORT_TEXT_COUNT 13

// Shows the report in a print preview from which the user prints it or exports
// it as a PDF file, and returns when the preview is closed. Runs in the
// caller's QApplication (on its thread); a caller without one gets one for the
// length of the call. Returns 1 when the preview was shown, 0 when it could
// not be (no GUI application and no display, or called off the GUI thread).
typedef int (*PalvexPrintReportFn)(const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*,
                                   const char*);
int PrintReport(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
                const char* t6, const char* t7, const char* t8, const char* t9, const char* t10,
                const char* t11, const char* t12, const char* t13);

// Gives the patient's 病历号 (zero-terminated UTF-8; null or empty: none) to
// the next PrintReport or RenderReportToPdf on this thread, for the running
// header of its pages; that call takes it, so it serves one report only. The
// thirteen texts do not hold it. A caller that never calls this gets reports
// whose header holds the name alone.
typedef void (*PalvexSetReportPatientKeyFn)(const char*);
void SetReportPatientKey(const char* patient_key);

// Writes the same report, without any dialog, to the PDF file pdf_path (UTF-8),
// replacing it. texts may be null (all texts empty). Returns 1 on success, 0
// when the file cannot be written.
typedef int (*PalvexRenderReportToPdfFn)(const char*, const char* const*);
int RenderReportToPdf(const char* pdf_path, const char* const texts[PALVEX_REPORT_TEXT_COUNT]);

#ifdef __cplusplus
}
#endif
