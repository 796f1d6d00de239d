#pragma once
// Services for tests: message boxes are answered from a script and recorded,
// sounds, clipboard texts, opened paths and started programs are recorded, the
// clock is fixed, the generator seeded, modal windows are handed to a scripted
// callback, and ending at once throws EndedAtOnce for the test to catch.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "services/services.h"

namespace testing_support {

// Thrown by ScriptedServices::end_at_once. Qt's widget code is built without
// exception support: thrown through one of its functions (a button's click(),
// a list's setCurrentIndex(), a window's close()), it skips that function's
// clean-up and leaks what it held, which the sanitized test run reports. A
// test that expects the end emits the control's signal itself (the signal
// function holds nothing) or sends the event, so that only our code and Qt
// Core lie between the test and the throw.
struct EndedAtOnce {};

struct ShownBox {
    QString text, title;
    services::MsgIcon icon;
    services::MsgButtons buttons;
};

class ScriptedServices : public services::Services {
public:
    ScriptedServices();   // installs itself
    ~ScriptedServices() override;  // reinstalls the previous implementation

    // Answers for the next boxes, in order; when the script is empty a box is
    // answered with Ok (or Yes).
    std::deque<services::MsgAnswer> answers;
    // Called with each window given to run_modal; the window counts as closed
    // when the callback returns. Without a callback the window is closed at once.
    std::function<void(QWidget*)> on_modal;
    // Results of the file dialogs, taken in order; empty when exhausted.
    std::deque<QString> file_dialog_results;

    std::vector<ShownBox> boxes;
    QStringList sounds, clipboard, opened, started;
    std::vector<QWidget*> modal_windows;
    common::DateTime clock = common::DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    uint32_t ticks = 1000;
    bool ended = false;

    services::MsgAnswer message_box(const QString& text, const QString& title, services::MsgIcon icon,
                              services::MsgButtons buttons, QWidget* parent) override;
    void play_sound(const QString& path) override;
    void set_clipboard_text(const QString& text) override;
    bool open_with_desktop(const QString& path_or_url) override;
    bool start_program(const QString& absolute_path, const QStringList& arguments) override;
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override;
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override;
    QString existing_folder(QWidget*, const QString&, const QString&) override;
    common::DateTime now() override { return clock; }
    uint32_t tick_count() override { return ticks; }
    void seed_random(uint32_t seed) override;
    int random_int(int low, int high) override;
    void run_modal(QWidget* window) override;
    [[noreturn]] void end_at_once() override;

    // The texts of all boxes shown, in order.
    QStringList box_texts() const;

private:
    services::Services* previous_ = nullptr;
    uint64_t state_ = 12345;
};

}  // namespace testing_support
