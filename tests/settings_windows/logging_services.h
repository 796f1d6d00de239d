#pragma once
// Scripted services that also keep one log of message boxes and sounds in the
// order they came, and can look at the window at the moment a box shows.
#include <QString>
#include <QStringList>
#include <functional>

#include "tests/support/scripted_services.h"

namespace settings_test {

class LoggingServices : public testing_support::ScriptedServices {
public:
    QStringList events;  // "box:" + text, "sound:" + path
    std::function<void(const QString& text)> at_box;

    services::MsgAnswer message_box(const QString& text, const QString& title, services::MsgIcon icon, services::MsgButtons buttons,
                              QWidget* parent) override {
        events << QStringLiteral("box:") + text;
        if (at_box) at_box(text);
        return ScriptedServices::message_box(text, title, icon, buttons, parent);
    }
    void play_sound(const QString& path) override {
        events << QStringLiteral("sound:") + path;
        ScriptedServices::play_sound(path);
    }
};

}  // namespace settings_test
