/*
 * Replaces the program's services with scripted ones for as long as an instance lives.
 * Construction installs the instance and keeps the previous services, and destruction puts them
 * back, so instances nest. Each call records what it was asked in public members and answers from
 * queues the test fills, with defaults once a queue is empty.
 */
#include "tests/support/scripted_services.h"

#include <QWidget>

namespace testing_support {

ScriptedServices::ScriptedServices() { previous_ = services::install(this); }

ScriptedServices::~ScriptedServices() { services::install(previous_); }

services::MsgAnswer ScriptedServices::message_box(const QString& text, const QString& title, services::MsgIcon icon,
                                            services::MsgButtons buttons, QWidget*) {
    // An empty title is recorded as 信息：, so matchers see that title for untitled boxes.
    boxes.push_back({text, title.isEmpty() ? QStringLiteral("信息：") : title, icon, buttons});
    if (!answers.empty()) {
        const services::MsgAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // With no scripted answer left, a Yes/No or Yes/No/Cancel box gets Yes and any other button
    // set gets Ok.
    return buttons == services::MsgButtons::YesNo || buttons == services::MsgButtons::YesNoCancel ? services::MsgAnswer::Yes
                                                                                      : services::MsgAnswer::Ok;
}

void ScriptedServices::play_sound(const QString& path) { sounds << path; }

void ScriptedServices::set_clipboard_text(const QString& text) { clipboard << text; }

bool ScriptedServices::open_with_desktop(const QString& path_or_url) {
    opened << path_or_url;
    return true;
}

bool ScriptedServices::start_program(const QString& absolute_path, const QStringList& arguments) {
    // Program and arguments are recorded as one space-joined string; for example, /bin/x with
    // arguments a and b gives "/bin/x a b".
    started << (arguments.isEmpty() ? absolute_path : absolute_path + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    return true;
}

namespace {
QString take(std::deque<QString>& queue) {
    // All three file dialogs draw from one queue; an empty queue gives an empty string, as a
    // cancelled dialog would.
    if (queue.empty()) return {};
    QString front = queue.front();
    queue.pop_front();
    return front;
}
}  // namespace

QString ScriptedServices::open_file_name(QWidget*, const QString&, const QString&, const QString&) {
    return take(file_dialog_results);
}

QString ScriptedServices::save_file_name(QWidget*, const QString&, const QString&, const QString&) {
    return take(file_dialog_results);
}

QString ScriptedServices::existing_folder(QWidget*, const QString&, const QString&) {
    return take(file_dialog_results);
}

void ScriptedServices::seed_random(uint32_t seed) { state_ = seed; }

int ScriptedServices::random_int(int low, int high) {
    // Reversed bounds are swapped. The span is computed in 64 bits so that INT_MIN to INT_MAX
    // gives 2^32 without overflow, and the state's high bits are reduced modulo it. For example,
    // low 1 and high 6 give span 6 and a result of 1 plus the bits mod 6.
    if (high < low) std::swap(low, high);
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1u;
    return static_cast<int>(low + static_cast<int64_t>((state_ >> 33) % span));
}

void ScriptedServices::run_modal(QWidget* window) {
    // A null window is still recorded before the early return.
    modal_windows.push_back(window);
    if (!window) return;
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    // on_modal runs while the window is shown and may close it itself; a window it leaves open is
    // closed here, so the call returns as if a modal loop had ended.
    if (on_modal) on_modal(window);
    if (window->isVisible()) window->close();
}

void ScriptedServices::end_at_once() {
    ended = true;
    // ended is set before the throw, so a test that catches EndedAtOnce can still see the flag.
    throw EndedAtOnce{};
}

QStringList ScriptedServices::box_texts() const {
    QStringList texts;
    for (const auto& box : boxes) texts << box.text;
    return texts;
}

}  // namespace testing_support
