// The print preview, driven headless from the keyboard: its controls, their
// names and shortcuts, its dialogs (answered through the preview's hooks as a
// user would answer them), and PrintReport of the built library inside this
// program's QApplication.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "report/palvex_loader.h"
#include "report/report_preview.h"
#include "tests/report/cups_queue.h"
#include "tests/report/pdf_tools.h"
#include "tests/support/accessibility.h"
#include "tests/support/qt_app.h"

using namespace report_tests;

namespace {

palvex::ReportTexts long_report() {
    palvex::ReportTexts texts;
    texts.items[0] = QStringLiteral("仁和诊所患者病例报告单");
    texts.items[1] = QStringLiteral("张三/李");
    for (int i = 1; i <= 120; ++i) texts.items[10] += QStringLiteral("第%1行 病情平稳\r\n").arg(i);
    return texts;
}

bool has_chinese(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

bool has_latin_letter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

// Texts of a window's labels, buttons and group boxes that speak a language
// other than Chinese: Latin letters and no Chinese ("&Print", "Cancel").
QStringList foreign_texts(QWidget& window) {
    QStringList foreign;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        if (has_latin_letter(text) && !has_chinese(text)) foreign << text;
    }
    return foreign;
}

// What the user met in one of the preview's dialogs.
struct Seen {
    std::string kind;  // "print", "file", "message"
    QString title;
    QString text;    // a message's text
    QString folder;  // the folder a file dialog opened in
    QString file;    // the file it suggested
    QStringList foreign;
};

// A user who answers the preview's dialogs: prints into the PDF file print_to
// and exports to export_to; an empty target cancels.
struct ScriptedUser {
    QString print_to;
    QString print_on;         // a printer (a CUPS queue) to print on instead of a file
    int copies = 1;
    QPageRanges print_pages;  // empty: all
    QString export_to;
    std::vector<Seen> seen;

    int answer(QDialog& dialog) {
        Seen s;
        s.title = dialog.windowTitle();
        s.foreign = foreign_texts(dialog);
        if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) {
            s.kind = "print";
            seen.push_back(s);
            if (!print_on.isEmpty()) {
                print->printer()->setOutputFormat(QPrinter::NativeFormat);
                print->printer()->setPrinterName(print_on);
                print->printer()->setCopyCount(copies);
                return print->printer()->printerName() == print_on ? QDialog::Accepted : QDialog::Rejected;
            }
            if (print_to.isEmpty()) return QDialog::Rejected;
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(print_to);
            if (!print_pages.isEmpty()) {
                print->printer()->setPrintRange(QPrinter::PageRange);
                print->printer()->setPageRanges(print_pages);
            }
            return QDialog::Accepted;
        }
        if (auto* file = qobject_cast<QFileDialog*>(&dialog)) {
            s.kind = "file";
            s.folder = file->directory().absolutePath();
            s.file = file->selectedFiles().value(0);
            seen.push_back(s);
            if (export_to.isEmpty()) return QDialog::Rejected;
            file->selectFile(export_to);
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            s.kind = "message";
            s.text = box->text();
            seen.push_back(s);
            return QMessageBox::Ok;
        }
        s.kind = "other";
        seen.push_back(s);
        return QDialog::Rejected;
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> k;
        for (const Seen& s : seen) k.push_back(s.kind);
        return k;
    }
};

// Runs the preview for the user; `act` runs once it is on screen and active.
// The preview is closed afterwards when `act` left it open.
void with_preview(const palvex::ReportTexts& texts, ScriptedUser& user,
                  const std::function<void(palvex::ReportPreview&)>& act) {
    palvex::PreviewHooks hooks;
    hooks.run_dialog = [&](QDialog& dialog) { return user.answer(dialog); };
    hooks.on_shown = [&](palvex::ReportPreview& preview) {
        preview.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&preview));
        act(preview);
        if (preview.isVisible()) preview.reject();
    };
    palvex::run_preview(texts, hooks);
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// The Kangxi and supplementary radicals in a text: look-alikes that a wrong
// text map puts in place of the report's characters (自 -> ⾃, 页 -> ⻚).
QString radicals_in(const QString& text) {
    QString found;
    for (QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) found += c;
    return found;
}

// A report with characters whose glyphs the report's fonts share with
// radicals.
palvex::ReportTexts report_with_radical_look_alikes() {
    palvex::ReportTexts texts = long_report();
    texts.items[1] = QStringLiteral("王长用");
    texts.items[10] = QStringLiteral("【主诉】\r\n自述头痛，长期用药\r\n") + texts.items[10];
    return texts;
}

QString accessible_description(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Description) : QString();
}

TEST(ReportPreviewKeys, TabVisitsEveryControlInOrderEachNamedWithItsShortcut) {
    testing_support::app();
    struct Control {
        const char* name;
        const char* shortcut;  // stated in the description
    };
    const Control order[] = {{"打印", "Ctrl+P"},   {"导出PDF", "Ctrl+E"}, {"缩小", "Ctrl+-"},   {"缩放比例", "Ctrl+="},
                             {"放大", "Ctrl+="},   {"适合宽度", "Ctrl+0"}, {"上一页", "PgUp"},  {"页码", "PgDown"},
                             {"下一页", "PgDown"}, {"关闭", "Esc"},       {"预览页面", "PgDown"}};
    ScriptedUser user;
    with_preview(long_report(), user, [&](palvex::ReportPreview& preview) {
        EXPECT_EQ(testing_support::accessible_name(&preview), QStringLiteral("打印预览"));
        const testing_support::FocusableControls controls = testing_support::focusable_controls(&preview);
        EXPECT_EQ(controls.focusable, int(std::size(order)));
        EXPECT_TRUE(controls.unnamed.isEmpty()) << controls.unnamed.join(u',').toStdString();
        EXPECT_TRUE(foreign_texts(preview).isEmpty()) << foreign_texts(preview).join(u',').toStdString();
        // Focus starts on 打印; Tab goes round every control and back.
        for (const Control& control : order) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(testing_support::accessible_name(focus), QString::fromUtf8(control.name));
            EXPECT_TRUE(accessible_description(focus).contains(QString::fromUtf8(control.shortcut)))
                << control.name << ": " << accessible_description(focus).toStdString();
            press(Qt::Key_Tab);
        }
        EXPECT_EQ(testing_support::accessible_name(QApplication::focusWidget()), QStringLiteral("打印"));
        press(Qt::Key_Backtab);
        EXPECT_EQ(testing_support::accessible_name(QApplication::focusWidget()), QStringLiteral("预览页面"));
    });
    EXPECT_TRUE(user.seen.empty());
}

// On a clinic's small screen (800x600) as at the size the preview opens with,
// every control lies wholly inside the window, none over another, and Tab
// reaches each of them.
TEST(ReportPreviewKeys, EveryControlFitsTheWindowAndTabReachesItAtEverySize) {
    testing_support::app();
    const QSize small_screen(800, 600);
    for (const bool small : {true, false}) {
        SCOPED_TRACE(small ? "800x600" : "opening size");
        ScriptedUser user;
        with_preview(long_report(), user, [&](palvex::ReportPreview& preview) {
            if (small) {
                preview.resize(small_screen);
                QApplication::processEvents();
                ASSERT_EQ(preview.size(), small_screen);
            }
            QList<QWidget*> controls;
            for (QWidget* widget : preview.findChildren<QWidget*>())
                if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus && widget->focusProxy() == nullptr &&
                    widget->objectName().startsWith(QStringLiteral("palvex_")))
                    controls << widget;
            ASSERT_EQ(controls.size(), 11);
            QList<QRect> places;
            for (QWidget* control : controls) {
                const QRect place(control->mapTo(&preview, QPoint(0, 0)), control->size());
                EXPECT_TRUE(preview.rect().contains(place))
                    << control->objectName().toStdString() << " at " << place.x() << "," << place.y() << " "
                    << place.width() << "x" << place.height();
                for (const QRect& other : places) EXPECT_FALSE(other.intersects(place)) << control->objectName().toStdString();
                places << place;
            }
            QSet<QWidget*> reached;
            for (int i = 0; i < controls.size(); ++i) {
                reached << QApplication::focusWidget();
                press(Qt::Key_Tab);
            }
            EXPECT_EQ(reached, QSet<QWidget*>(controls.begin(), controls.end()));
        });
    }
}

// A dialog of the preview that is hidden (as the main program's hot key hides
// all its windows) stays open and waits until it is shown and answered.
TEST(ReportPreviewDialogs, AHiddenDialogWaitsToBeShownAndAnswered) {
    testing_support::app();
    std::vector<std::string> events;
    palvex::PreviewHooks hooks;
    hooks.on_shown = [&](palvex::ReportPreview& preview) {
        QTimer::singleShot(0, &preview, [&] {
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_FALSE(dialog.isNull());
            dialog->hide();
            events.push_back("hidden");
            QTimer::singleShot(0, &preview, [&, dialog] {
                if (dialog.isNull()) return;
                events.push_back("still open");
                dialog->show();
                dialog->reject();
            });
        });
        preview.export_pdf();
        events.push_back("answered");
        preview.reject();
    };
    palvex::run_preview(long_report(), hooks);
    EXPECT_EQ(events, (std::vector<std::string>{"hidden", "still open", "answered"}));
}

// A path typed into the export dialog's box (文件名称), relative to the folder
// shown and without ".pdf", is where the report goes, whatever the dialog
// proposed.
TEST(ReportPreviewDialogs, ThePathTypedIntoTheExportBoxIsWhereThePdfGoes) {
    testing_support::app();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("here")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("other")));
    QString told;
    palvex::PreviewHooks hooks;
    hooks.on_shown = [&](palvex::ReportPreview& preview) {
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                told = box->text();
                box->accept();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (name == nullptr || !QTest::qWaitForWindowActive(dialog)) return;
                dialog->setDirectory(dir.filePath(QStringLiteral("here")));
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, QStringLiteral("../other/typed"));
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        user.start(10);
        preview.export_pdf();
        user.stop();
        preview.reject();
    };
    palvex::run_preview(long_report(), hooks);
    const QString typed = dir.filePath(QStringLiteral("other/typed.pdf"));
    EXPECT_GE(pdf_pages(typed), 3);
    EXPECT_EQ(told.toStdString(), (QStringLiteral("已导出PDF文件：") + typed).toStdString());
}

// Every shortcut acts wherever the focus is, also in the number boxes, which
// would take Ctrl+E (end of line) for themselves.
TEST(ReportPreviewKeys, ShortcutsWorkWhereverTheFocusIs) {
    testing_support::app();
    const char* starts[] = {"palvex_print_button", "palvex_zoom", "palvex_page", "palvex_page_view"};
    for (const char* start : starts) {
        SCOPED_TRACE(start);
        ScriptedUser user;
        with_preview(long_report(), user, [&](palvex::ReportPreview& preview) {
            auto* start_widget = preview.findChild<QWidget*>(QString::fromLatin1(start));
            ASSERT_NE(start_widget, nullptr);
            auto from_start = [&](int key, Qt::KeyboardModifiers modifiers) {
                start_widget->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), start_widget);
                press(key, modifiers);
            };
            ASSERT_GE(preview.page_count(), 3);

            from_start(Qt::Key_P, Qt::ControlModifier);
            from_start(Qt::Key_E, Qt::ControlModifier);
            EXPECT_EQ(user.kinds(), (std::vector<std::string>{"print", "file"}));

            const int zoom = preview.zoom_percent();
            from_start(Qt::Key_Equal, Qt::ControlModifier);
            EXPECT_EQ(preview.zoom_percent(), zoom + 10);
            from_start(Qt::Key_Minus, Qt::ControlModifier);
            from_start(Qt::Key_Minus, Qt::ControlModifier);
            EXPECT_EQ(preview.zoom_percent(), zoom - 10);
            from_start(Qt::Key_0, Qt::ControlModifier);
            EXPECT_EQ(preview.zoom_percent(), zoom);

            EXPECT_EQ(preview.current_page(), 1);
            from_start(Qt::Key_PageDown, Qt::NoModifier);
            EXPECT_EQ(preview.current_page(), 2);
            from_start(Qt::Key_PageUp, Qt::NoModifier);
            EXPECT_EQ(preview.current_page(), 1);
            from_start(Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(preview.current_page(), preview.page_count());
            from_start(Qt::Key_Home, Qt::ControlModifier);
            EXPECT_EQ(preview.current_page(), 1);

            from_start(Qt::Key_Z, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("palvex_zoom"));
            from_start(Qt::Key_G, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("palvex_page"));

            from_start(Qt::Key_Escape, Qt::NoModifier);
            EXPECT_FALSE(preview.isVisible());
        });
    }
}

// A keyboard-only user prints and exports a case report: Enter on 打印, Tab,
// Enter on 导出PDF, Esc.
TEST(ReportPreviewKeys, KeyboardOnlyUserPrintsAndExports) {
    testing_support::app();
    QTemporaryDir dir;
    ScriptedUser user;
    user.print_to = dir.filePath(QStringLiteral("printed.pdf"));
    user.export_to = dir.filePath(QStringLiteral("exported.pdf"));
    const palvex::ReportTexts texts = report_with_radical_look_alikes();
    int pages = 0;
    bool closed = false;
    with_preview(texts, user, [&](palvex::ReportPreview& preview) {
        pages = preview.page_count();
        press(Qt::Key_Return);  // 打印
        press(Qt::Key_Tab);
        press(Qt::Key_Return);  // 导出PDF
        press(Qt::Key_Escape);
        closed = !preview.isVisible();
    });
    EXPECT_TRUE(closed);
    ASSERT_EQ(user.kinds(), (std::vector<std::string>{"print", "message", "file", "message"}));
    EXPECT_EQ(user.seen[1].title, QStringLiteral("打印"));
    EXPECT_EQ(user.seen[1].text, QStringLiteral("已打印病例报告单，共 %1 页。").arg(pages));
    EXPECT_EQ(user.seen[3].title, QStringLiteral("导出PDF"));
    EXPECT_EQ(user.seen[3].text, QStringLiteral("已导出PDF文件：") + user.export_to);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(pdf_pages(user.print_to), pages);
    EXPECT_EQ(pdf_pages(user.export_to), pages);
    // Printed into a file, the text reads back as shown.
    const QString printed = pdf_text(user.print_to);
    EXPECT_TRUE(printed.contains(QStringLiteral("王长用"))) << printed.left(200).toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("自述头痛，长期用药")));
    EXPECT_TRUE(printed.contains(QStringLiteral("第120行")));
    EXPECT_EQ(radicals_in(printed), QString());
    EXPECT_EQ(pdf_text(user.export_to), printed);
}

// Printed on a CUPS printer that keeps the PDF it is sent (here a queue of a
// scheduler of the test's own that files each job as it comes, as a PDF
// printer does), the job carries the characters shown, not look-alike
// radicals, with the copies asked for.
TEST(ReportPreview, AJobOnACupsPdfPrinterCarriesTheTextShown) {
    testing_support::app();
    const CupsQueue queue(QStringLiteral("palvex_pdf"));
    if (!queue.why_not().isEmpty()) GTEST_SKIP() << queue.why_not().toStdString();
    ScriptedUser user;
    user.print_on = queue.name();
    user.copies = 2;
    int pages = 0;
    with_preview(report_with_radical_look_alikes(), user, [&](palvex::ReportPreview& preview) {
        pages = preview.page_count();
        preview.print_report();
    });
    ASSERT_EQ(user.kinds(), (std::vector<std::string>{"print", "message"}));
    EXPECT_EQ(user.seen[1].text, QStringLiteral("已打印病例报告单，共 %1 页。").arg(pages));
    const QString job = queue.job_file(1);
    ASSERT_FALSE(job.isEmpty());
    EXPECT_EQ(pdf_pages(job), pages);
    const QString printed = pdf_text(job);
    EXPECT_TRUE(printed.contains(QStringLiteral("王长用"))) << printed.left(200).toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("自述头痛，长期用药")));
    EXPECT_TRUE(printed.contains(QStringLiteral("第 1 页")));
    EXPECT_EQ(radicals_in(printed), QString());
    EXPECT_EQ(queue.job_copies(1), 2);
}

// The pages of the preview are the pages printed and the pages of the PDF:
// the same number, each with the same text.
TEST(ReportPreview, PreviewPrintAndPdfPaginateAlike) {
    testing_support::app();
    palvex::ReportTexts texts;
    texts.items[0] = QStringLiteral("仁和诊所患者病例报告单");
    texts.items[1] = QStringLiteral("张三");
    texts.patient_key = QStringLiteral("2026-3-6-9-5-748213");
    // All records of a patient with 200 visits: long enough for layouts made
    // at different resolutions to drift apart by a page.
    const QString visit = QStringLiteral(
        "诊疗号： A%1\r\n就诊日期： 2026年3月6日9时30分\r\n就诊年龄：42\r\n【主诉】\r\n头痛三日，伴恶心\r\n【现病史】\r\n"
        "患者三日前无明显诱因出现头痛，以两侧颞部为主，呈搏动性，伴恶心，无呕吐，休息后稍缓解。\r\n【体格检查】\r\n"
        "神清，颈软，双侧瞳孔等大等圆。\r\n【诊断】\r\n偏头痛\r\n【治疗原则】\r\n疏风止痛\r\n【处方】\r\n川芎 10g 白芷 10g\r\n"
        "诊疗医师： 方立\r\n\r\n");
    for (int i = 1; i <= 200; ++i) texts.items[10] += visit.arg(i);
    QTemporaryDir dir;
    ScriptedUser user;
    user.print_to = dir.filePath(QStringLiteral("printed.pdf"));
    user.export_to = dir.filePath(QStringLiteral("exported.pdf"));
    int preview_pages = 0;
    with_preview(texts, user, [&](palvex::ReportPreview& preview) {
        preview_pages = preview.page_count();
        preview.print_report();
        preview.export_pdf();
    });
    EXPECT_GE(preview_pages, 50);
    EXPECT_EQ(pdf_pages(user.print_to), preview_pages);
    EXPECT_EQ(pdf_pages(user.export_to), preview_pages);
    const QStringList printed = pdf_page_texts(user.print_to);
    const QStringList exported = pdf_page_texts(user.export_to);
    ASSERT_EQ(printed.size(), exported.size());
    for (qsizetype i = 0; i < printed.size(); ++i) EXPECT_EQ(printed[i], exported[i]) << "page " << i + 1;
}

// The pages chosen in the printer dialog, and only those, are printed.
TEST(ReportPreview, PrintsThePagesChosen) {
    testing_support::app();
    QTemporaryDir dir;
    ScriptedUser user;
    user.print_to = dir.filePath(QStringLiteral("printed.pdf"));
    user.print_pages.addRange(2, 3);
    user.export_to = dir.filePath(QStringLiteral("exported.pdf"));
    with_preview(long_report(), user, [&](palvex::ReportPreview& preview) {
        ASSERT_GE(preview.page_count(), 4);
        preview.print_report();
        preview.export_pdf();
    });
    ASSERT_EQ(user.kinds(), (std::vector<std::string>{"print", "message", "file", "message"}));
    EXPECT_EQ(user.seen[1].text, QStringLiteral("已打印病例报告单，共 2 页。"));
    const QStringList printed = pdf_page_texts(user.print_to);
    const QStringList exported = pdf_page_texts(user.export_to);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed, exported.mid(1, 2));
}

TEST(ReportPreviewDialogs, PrinterFileAndMessageDialogsSpeakChinese) {
    testing_support::app();
    QTemporaryDir dir;
    ScriptedUser user;
    user.export_to = dir.filePath(QStringLiteral("r.pdf"));
    with_preview(long_report(), user, [&](palvex::ReportPreview& preview) {
        preview.print_report();  // cancelled
        preview.export_pdf();
    });
    ASSERT_EQ(user.kinds(), (std::vector<std::string>{"print", "file", "message"}));
    const QString titles[] = {QStringLiteral("打印"), QStringLiteral("导出PDF"), QStringLiteral("导出PDF")};
    for (size_t i = 0; i < user.seen.size(); ++i) {
        EXPECT_EQ(user.seen[i].title, titles[i]) << user.seen[i].kind;
        EXPECT_TRUE(user.seen[i].foreign.isEmpty())
            << user.seen[i].kind << ": " << user.seen[i].foreign.join(u',').toStdString();
    }
}

// Home, configuration and working folder of a test, put back at its end.
class FoldersForTest {
public:
    FoldersForTest(const QString& home, const QString& working)
        : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")), working_(QDir::currentPath()) {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        QDir::setCurrent(working);
    }
    ~FoldersForTest() {
        qputenv("HOME", home_);
        if (config_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config_);
        QDir::setCurrent(working_);
    }

private:
    QByteArray home_, config_;
    QString working_;
};

// The export starts in the documents folder, or at home when there is none;
// never in the working folder (the program folder).
TEST(ReportPreviewDialogs, ExportStartsInTheDocumentsFolderOrHome) {
    testing_support::app();
    for (const bool documents : {true, false}) {
        SCOPED_TRACE(documents ? "with documents folder" : "without documents folder");
        QTemporaryDir home, program_folder;
        if (documents) {
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        }
        ScriptedUser user;  // cancels
        {
            const FoldersForTest folders(home.path(), program_folder.path());
            with_preview(long_report(), user, [&](palvex::ReportPreview& preview) { preview.export_pdf(); });
        }
        ASSERT_EQ(user.kinds(), std::vector<std::string>{"file"});  // cancelled: nothing written, nothing said
        const QString folder = documents ? home.filePath(QStringLiteral("Documents")) : home.path();
        EXPECT_EQ(user.seen[0].folder, folder);
        // Named after the patient, without a folder separator.
        EXPECT_EQ(user.seen[0].file, folder + QStringLiteral("/病例报告单_张三_李.pdf"));
    }
}

TEST(ReportPreviewDialogs, ExportToAnUnwritablePlaceSaysSo) {
    testing_support::app();
    QTemporaryDir dir;
    ScriptedUser user;
    // A folder stands where the file would go.
    user.export_to = dir.filePath(QStringLiteral("报告.pdf"));
    ASSERT_TRUE(QDir().mkpath(user.export_to));
    with_preview(long_report(), user, [&](palvex::ReportPreview& preview) { preview.export_pdf(); });
    ASSERT_EQ(user.kinds(), (std::vector<std::string>{"file", "message"}));
    EXPECT_EQ(user.seen[1].text, QStringLiteral("无法写入PDF文件：") + user.export_to);
    EXPECT_TRUE(QFileInfo(user.export_to).isDir());
}

QWidget* open_preview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("palvex_preview")) return w;
    return nullptr;
}

// PrintReport shows the preview in the caller's application and returns when
// it is closed; hiding it (as the main program's hot key does) does not end it.
TEST(ReportPreview, PrintReportWaitsUntilThePreviewIsClosedNotHidden) {
    testing_support::app();
    palvex::ReportLibrary library(built_library());
    std::vector<std::string> events;
    bool returned = false;
    int step = 0, polls = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* preview = open_preview();
        if (preview == nullptr || ++polls > 5000) return;
        if (step == 0 && preview->isVisible()) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            events.push_back("shown with " + std::to_string(pages ? pages->pageCount() : 0) + " page");
            preview->hide();
            step = 1;
        } else if (step == 1) {
            events.push_back(returned ? "returned" : "still open while hidden");
            preview->show();
            step = 2;
        } else if (step == 2) {
            preview->close();
            step = 3;
        }
    });
    poll.start();
    palvex::ReportTextPointers texts{};
    texts[1] = "张三";
    const palvex::ReportCall call = library.print_report(texts, "2026-3-6-9-5-748213");
    returned = true;
    poll.stop();
    ASSERT_TRUE(call.called) << call.error.toStdString();
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"shown with 1 page", "still open while hidden"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open_preview(), nullptr);
}

}  // namespace
