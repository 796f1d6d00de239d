/*
 * Qt-backed implementation of the program's services (dialogs, sounds, clipboard, desktop opening,
 * program start, clock, random numbers) plus the switch that lets another Services implementation
 * take its place. current() returns whatever install() last set, falling back to one QtServices
 * built on first use. With MERVO_AUTO_ANSWER non-empty, boxes are answered by scripted_answer and
 * logged to standard error; desktop openings are only logged, while sounds, clipboard text and
 * program starts are logged and still carried out. Boxes and file dialogs run in
 * ui::run_modal_loop, so hiding all windows hides them instead of answering them.
 */
#include "services/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "services/log.h"
#include "services/sound_player.h"
#include "ui/file_chooser.h"
#include "ui/modal_loop.h"

namespace services {

namespace {

// Set by install; null makes current() fall back to the default QtServices.
Services* g_services = nullptr;

QtServices& default_services() {
    static QtServices instance;
    return instance;
}

// Test hook for end-to-end runs of the real program: with MERVO_AUTO_ANSWER set
// to "ok", "cancel", "yes" or "no", boxes are not shown but answered so and
// logged to standard error, as are sounds, openings and started programs.
QString auto_answer() { return QString::fromLocal8Bit(qgetenv("MERVO_AUTO_ANSWER")).trimmed().toLower(); }

void log_line(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Only CRLF pairs become a literal backslash-n: "a\r\nb" is logged as "a\nb" on one line, while a
// bare LF is left as it is.
QString one_line(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\\n")); }

// Ok buttons always give Ok. OkCancel gives Ok for "ok" or "yes", else Cancel. YesNo gives Yes for
// a positive word, else No, also for "cancel"; YesNoCancel gives Cancel only for "cancel".
MsgAnswer scripted_answer(const QString& word, MsgButtons buttons) {
    const bool positive = word == QLatin1String("ok") || word == QLatin1String("yes");
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::OkCancel: return positive ? MsgAnswer::Ok : MsgAnswer::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        if (positive) return MsgAnswer::Yes;
        return word == QLatin1String("cancel") && buttons == MsgButtons::YesNoCancel ? MsgAnswer::Cancel
                                                                                      : MsgAnswer::No;
    }
    return MsgAnswer::Ok;
}

}  // namespace

// Every caller goes through here, so an installed implementation takes effect at once for all of
// them.
Services& current() { return g_services ? *g_services : default_services(); }

// Returns the previous implementation so the caller can put it back; null restores the default.
Services* install(Services* implementation) {
    Services* previous = g_services;
    g_services = implementation;
    return previous;
}

QtServices::QtServices() {
    // Seeds from the wall clock; OR-ing with 1 makes the state odd.
    random_state_ = static_cast<uint64_t>(std::time(nullptr)) | 1u;
}

MsgAnswer QtServices::message_box(const QString& text, const QString& title, MsgIcon icon,
                                  MsgButtons buttons, QWidget* parent) {
    const QString shown_title = title.isEmpty() ? QStringLiteral("信息：") : title;
    const QString word = auto_answer();
    if (!word.isEmpty()) {
        log_line(QStringLiteral("MSGBOX[%1]: %2").arg(shown_title, one_line(text)));
        return scripted_answer(word, buttons);
    }
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);  // names and phrases are outside input
    box.setWindowTitle(shown_title);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case MsgButtons::Ok: set = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // In the modal loop, not in exec(): hiding all windows hides the box with
    // them instead of answering it, and showing all brings it back on top.
    ui::run_modal_loop(&box);
    // Cancel and a box closed without a button both fall to the default case.
    switch (box.result()) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default:
        // Closing the box by its close box counts as the negative answer.
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    }
}

void QtServices::play_sound(const QString& path) {
    if (!auto_answer().isEmpty()) log_line(QStringLiteral("SOUND: ") + path);
    // A missing file or a folder plays nothing, after the scripted log line.
    if (!QFileInfo(path).isFile()) return;
    play_sound_file(path);
}

void QtServices::set_clipboard_text(const QString& text) {
    if (!auto_answer().isEmpty()) log_line(QStringLiteral("CLIPBOARD: ") + one_line(text));
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

bool QtServices::open_with_desktop(const QString& path_or_url) {
    if (!auto_answer().isEmpty()) {
        log_line(QStringLiteral("OPEN: ") + path_or_url);
        return true;
    }
    const bool is_web = path_or_url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                        path_or_url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (QDesktopServices::openUrl(is_web ? QUrl(path_or_url) : QUrl::fromLocalFile(path_or_url))) return true;
    // The desktop has no program for it (no xdg-open, or none for the kind of file).
    qCWarning(lcServices, "cannot open %s with the desktop: no program to open it", qPrintable(path_or_url));
    return false;
}

bool QtServices::start_program(const QString& absolute_path, const QStringList& arguments) {
    if (!auto_answer().isEmpty()) log_line(QStringLiteral("START: ") + absolute_path);
    // A relative path is refused before anything starts; startDetached leaves the program running
    // independently of this process.
    if (!QFileInfo(absolute_path).isAbsolute()) return false;
    return QProcess::startDetached(absolute_path, arguments);
}

namespace {

// A file dialog in the modal loop (as message boxes are): hiding all windows
// hides it instead of cancelling it. Empty when the user cancelled.
QString run_file_dialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                        QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
    ui::FileChooser dialog(parent, title, folder, filter, mode, accept);
    ui::run_modal_loop(&dialog);
    return dialog.chosen();
}

}  // namespace

QString QtServices::open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) {
    return run_file_dialog(parent, title, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

QString QtServices::save_file_name(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) {
    return run_file_dialog(parent, title, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

QString QtServices::existing_folder(QWidget* parent, const QString& title, const QString& folder) {
    return run_file_dialog(parent, title, folder, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen);
}

common::DateTime QtServices::now() {
    // Local time to the second; milliseconds are dropped.
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime h = t.time();
    return common::DateTime::from_parts(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
}

uint32_t QtServices::tick_count() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds since a monotonic start, cut to 32 bits, so the value wraps about every 49.7
    // days; differences taken in uint32_t stay correct across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The same seed gives the same sequence; the state is made odd as in the constructor.
void QtServices::seed_random(uint32_t seed) { random_state_ = (static_cast<uint64_t>(seed) << 1) | 1u; }

int QtServices::random_int(int low, int high) {
    if (high < low) std::swap(low, high);
    // splitmix64
    uint64_t z = (random_state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Bounds in either order are accepted. span counts the values in [low, high] in 64 bits: low
    // -3, high 3 gives 7, and INT_MIN .. INT_MAX gives 2^32 without overflow; z % span is then the
    // offset added to low.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1u;
    return static_cast<int>(low + static_cast<int64_t>(z % span));
}

void QtServices::run_modal(QWidget* window) { ui::run_modal_loop(window); }

void end_process(int code) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitized build looks for leaks here, as it does at a normal exit.
    __lsan_do_leak_check();
#endif
    // _exit skips atexit handlers and static destructors, so stdio buffers are flushed by hand
    // first or output still buffered would be lost.
    std::fflush(nullptr);
    _exit(code);
}

// The same immediate exit with code 0, without the sanitizer leak check.
void QtServices::end_at_once() {
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace services
