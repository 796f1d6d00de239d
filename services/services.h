#pragma once
// Everything a handler does to the world outside its window goes through
// Services: message boxes, sounds, the clipboard, the desktop's open, starting
// programs, file dialogs, the clock, the random generator, modal windows and
// ending the program at once. The product installs QtServices; tests install
// ScriptedServices (tests/support), which answers and records.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/datetime.h"

class QWidget;

namespace services {

enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Services {
public:
    virtual ~Services() = default;

    // A modal box brought to the foreground; text is always plain text. An empty
    // title shows "信息：".
    virtual MsgAnswer message_box(const QString& text, const QString& title, MsgIcon icon,
                                  MsgButtons buttons = MsgButtons::Ok, QWidget* parent = nullptr) = 0;
    // Starts playing a sound file and returns at once; a missing file plays nothing.
    virtual void play_sound(const QString& path) = 0;
    virtual void set_clipboard_text(const QString& text) = 0;
    // Opens a path or URL with the desktop's associated program; result as reported.
    virtual bool open_with_desktop(const QString& path_or_url) = 0;
    // Starts a program by absolute path without waiting.
    virtual bool start_program(const QString& absolute_path, const QStringList& arguments = {}) = 0;

    // File dialogs; an empty result means the user cancelled.
    virtual QString open_file_name(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& folder,
                                   const QString& filter) = 0;
    virtual QString existing_folder(QWidget* parent, const QString& title, const QString& folder) = 0;

    virtual common::DateTime now() = 0;  // local date-time
    virtual uint32_t tick_count() = 0;   // milliseconds since some fixed moment
    virtual void seed_random(uint32_t seed) = 0;
    virtual int random_int(int low, int high) = 0;  // low..high inclusive

    // Shows the window modally and returns when it is closed (not when it is
    // hidden: the hot key may hide and show a modal window while it is open).
    virtual void run_modal(QWidget* window) = 0;

    // Ends the process at once with exit code 0: no further event, no
    // may-close question, no destroyed handler, no closing of databases.
    [[noreturn]] virtual void end_at_once() = 0;
};

// The implementation in use: the installed one, else the product's QtServices.
Services& current();
// Installs the implementation (not owned); returns the previous one.
Services* install(Services* implementation);

// Ends the process with `code` once a program itself has ended (its event
// loop done, its windows and its application object gone): the output is
// flushed, and the libraries' exit-time teardown is left out. There Qt
// Multimedia ends the thread of its audio engine while the sound server's
// events still come in, which can crash the end of the program. Nothing of
// the programs' own waits for that moment: the databases are closed and the
// exit backup is made when the main window closes.
[[noreturn]] void end_process(int code);

// The product's implementation over Qt.
class QtServices final : public Services {
public:
    QtServices();
    MsgAnswer message_box(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons,
                          QWidget* parent) override;
    void play_sound(const QString& path) override;
    void set_clipboard_text(const QString& text) override;
    bool open_with_desktop(const QString& path_or_url) override;
    bool start_program(const QString& absolute_path, const QStringList& arguments) override;
    QString open_file_name(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) override;
    QString existing_folder(QWidget* parent, const QString& title, const QString& folder) override;
    common::DateTime now() override;
    uint32_t tick_count() override;
    void seed_random(uint32_t seed) override;
    int random_int(int low, int high) override;
    void run_modal(QWidget* window) override;
    [[noreturn]] void end_at_once() override;

private:
    uint64_t random_state_ = 1;
};

}  // namespace services
