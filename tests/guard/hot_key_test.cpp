#include "ui/hot_key.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStandardPaths>

#include "tests/guard/process_helpers.h"

#if defined(MERVO_HAVE_XTEST)
// X11 headers last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

using guard_tests::Child;
using guard_tests::wait_until;

TEST(HotKey, WithoutX11RegistrationFailsQuietly) {
    testing_support::app();  // offscreen
    int calls = 0;
    EXPECT_EQ(ui::register_global_hot_key([&](int) { ++calls; }), 0);
    ui::unregister_global_hot_key(0);
    ui::unregister_global_hot_key(12345);
    EXPECT_EQ(calls, 0);
}

#if defined(MERVO_HAVE_XTEST)

// An X server of its own for the test, on a display number it picks itself.
class XServer {
public:
    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return false;
        server->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("320x240x24")});
        const QByteArray number = server.next_line();  // written once the server accepts clients
        if (number.isEmpty()) return false;
        display = QStringLiteral(":") + QString::fromLatin1(number);
        return true;
    }
    Child server;
    QString display;
};

class HotKeyX11 : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        // scripts/setup.sh installs Xvfb: without it the key is not tested, which is a failure.
        ASSERT_TRUE(x.start()) << "Xvfb is missing or did not start";
        connection = XOpenDisplay(x.display.toLocal8Bit().constData());
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override {
        if (connection != nullptr) XCloseDisplay(connection);
    }

    Child start_probe() {
        Child probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        probe->setProcessEnvironment(env);
        probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->start(QStringLiteral(HOTKEY_PROBE_PATH), {});
        return probe;
    }
    static int registered_id(Child& probe) {
        const QByteArray line = probe.next_line();
        return line.startsWith("id ") ? line.mid(3).toInt() : -1;
    }

    void tap(KeySym key) {
        const KeyCode code = XKeysymToKeycode(connection, key);
        XTestFakeKeyEvent(connection, code, True, 0);
        XTestFakeKeyEvent(connection, code, False, 0);
    }
    void press_hot_key() {
        const KeyCode control = XKeysymToKeycode(connection, XK_Control_L);
        const KeyCode shift = XKeysymToKeycode(connection, XK_Shift_L);
        XTestFakeKeyEvent(connection, control, True, 0);
        XTestFakeKeyEvent(connection, shift, True, 0);
        tap(XK_comma);
        XTestFakeKeyEvent(connection, shift, False, 0);
        XTestFakeKeyEvent(connection, control, False, 0);
        XSync(connection, False);
    }

    XServer x;
    Display* connection = nullptr;
};

TEST_F(HotKeyX11, GrabIsExclusiveReachesTheHandlerAndIsReleased) {
    Child holder = start_probe();
    const int id = registered_id(holder);
    ASSERT_GT(id, 0);

    // Another X client cannot have the key while it is held.
    Child rival = start_probe();
    EXPECT_EQ(registered_id(rival), 0);
    rival->closeWriteChannel();

    // The key arrives whatever the NumLock and CapsLock states.
    const QByteArray pressed = "pressed " + QByteArray::number(id);
    struct Case {
        const char* name;
        KeySym lock;  // toggled before and after the press; NoSymbol for none
    } cases[] = {{"plain", NoSymbol}, {"NumLock on", XK_Num_Lock}, {"CapsLock on", XK_Caps_Lock}};
    for (const auto& c : cases) {
        if (c.lock != NoSymbol) tap(c.lock);
        press_hot_key();
        EXPECT_EQ(holder.next_line(), pressed) << c.name;
        if (c.lock != NoSymbol) tap(c.lock);
        XSync(connection, False);
    }

    // Released, the key can be had by another client.
    holder->write("unregister\n");
    EXPECT_EQ(holder.next_line(), QByteArray("unregistered"));
    Child successor = start_probe();
    const int successor_id = registered_id(successor);
    ASSERT_GT(successor_id, 0);
    press_hot_key();
    EXPECT_EQ(successor.next_line(), "pressed " + QByteArray::number(successor_id));
}

// The key acts once Ctrl and Shift are up (a screen reader hears their release
// before the windows come back), and once for a press held down: the
// comma's further presses meanwhile (or its repeats) do nothing.
TEST_F(HotKeyX11, ActsOnceWhenItsKeysAreUp) {
    Child probe = start_probe();
    const int id = registered_id(probe);
    ASSERT_GT(id, 0);
    const QByteArray pressed = "pressed " + QByteArray::number(id);
    const KeyCode control = XKeysymToKeycode(connection, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(connection, XK_Shift_L);
    XTestFakeKeyEvent(connection, control, True, 0);
    XTestFakeKeyEvent(connection, shift, True, 0);
    for (int i = 0; i < 3; ++i) tap(XK_comma);
    XSync(connection, False);
    XTestFakeKeyEvent(connection, shift, False, 0);
    XTestFakeKeyEvent(connection, control, False, 0);
    XSync(connection, False);
    EXPECT_EQ(probe.next_line(), pressed);
    press_hot_key();
    EXPECT_EQ(probe.next_line(), pressed);
    probe->write("unregister\n");
    EXPECT_EQ(probe.next_line(), QByteArray("unregistered"));
}

#else

// scripts/setup.sh installs XTest (libxtst-dev): a build without it would
// leave the hot key's delivery untested, which is a failure.
TEST(HotKeyX11, NeedsXTest) { FAIL() << "built without X11's XTest: the hot key's delivery is not tested"; }

#endif

}  // namespace
