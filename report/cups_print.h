#pragma once
// Printing the report on a CUPS printer. Qt hands every CUPS printer the pages
// as a PDF; a printer whose driver keeps that PDF (a PDF printer such as
// cups-pdf, or one that files the job) would then carry Qt's text map, in
// which look-alike radicals stand for characters of the report. So the PDF is
// written here first, mended as the exported PDF is (correct_pdf_file_text),
// and handed to CUPS with the options that Qt would give the job.
#include <QList>

class QPrinter;

namespace palvex {

class ReportPages;
struct ReportTexts;

// True when printing on the printer goes to a CUPS queue (not into a file).
bool prints_through_cups(const QPrinter& printer);

// Prints the pages (with `only`, just those, numbered from 1) on the CUPS
// printer of `printer` as one job; returns the number of pages printed, 0
// when the job could not be made or CUPS refused it.
int print_through_cups(const ReportPages& pages, QPrinter& printer, const QList<int>& only, const ReportTexts& texts);

}  // namespace palvex
