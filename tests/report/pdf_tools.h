#pragma once
// Reading back the PDF files the report library writes, with poppler-utils.
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

namespace report_tests {

// Output of a program (stdout as UTF-8); ok false when it did not run or failed.
struct ToolRun {
    bool ok = false;
    QString out;
};
ToolRun run_tool(const QString& program, const QStringList& arguments);

// The text of a PDF in drawing order (pdftotext -raw).
QString pdf_text(const QString& path);
// The text of each page (pdftotext -raw, pages split at form feeds).
QStringList pdf_page_texts(const QString& path);
// Number of pages, 0 when the file is not a valid PDF (pdfinfo).
int pdf_pages(const QString& path);
// One word of the PDF with its box in points.
struct PdfWord {
    QString text;
    double x_min, y_min, x_max, y_max, page_width, page_height;
};
std::vector<PdfWord> pdf_words(const QString& path);

// The thirteen texts as the library takes them; null[i] passes a null pointer.
struct Texts {
    std::array<std::string, 13> items;
    std::array<bool, 13> null{};
    std::array<const char*, 13> pointers() const;
};

// The path to the built libPalvex.so in the program folder.
QString built_library();
// Renders texts to the PDF file through the built library, with the
// patient's 病历号 when given; its result.
int render_with_library(const QString& pdf_path, const std::array<const char*, 13>& texts,
                        const char* patient_key = nullptr);

// Position of every needle in haystack, each searched after the previous one;
// returns the index of the first needle not found in order, -1 when all are.
int first_missing_in_order(const QString& haystack, const QStringList& needles);

}  // namespace report_tests
