// 窗口_诊所信息配置: loading and saving the clinic's particulars.
#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QtTest/QTest>

#include "common/text.h"
#include "main/frame/anchor_layout.h"
#include "main/shell/clinic_settings.h"
#include "main/shell/physicians.h"
#include "tests/settings_windows/settings_fixture.h"
#include "tests/shell/typing.h"
#include "tests/support/accessibility.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using settings_test::SettingsWindowTest;

namespace {

using testing_support::accessible_name;

// The section and its five keys, in the order the window writes new keys, as
// NewKeysAreWrittenInTheirOrder checks.
constexpr const char* kSection = "诊所机构信息";
const char* const kKeys[] = {"诊所名称", "诊所简称", "联系电话", "机构代码", "法人姓名"};

// The window is built by open_window only after a test has prepared the file, because the tests
// expect the values to be in the boxes as soon as it is built. TearDown destroys the window before
// the base fixture's own teardown runs.
class ClinicWindow : public SettingsWindowTest {
protected:
    void open_window() { window = std::make_unique<shell::ClinicInfoWindow>(); }
    // The five boxes in kKeys order, so boxes()[i] belongs to kKeys[i].
    std::array<ui::LineBox*, 5> boxes() const {
        return {window->编辑框_诊所名称, window->编辑框_诊所简称, window->编辑框_联系电话, window->编辑框_机构代码,
                window->编辑框_法人姓名};
    }
    void TearDown() override {
        window.reset();
        SettingsWindowTest::TearDown();
    }
    std::unique_ptr<shell::ClinicInfoWindow> window;
};

// Opening also records the settings path in frame::app().clinic_window_ini_path, and plays no
// sound and shows no message.
TEST_F(ClinicWindow, LoadsTheFiveKeysIntoTheirBoxes) {
    const char* values[] = {"康宁中医诊所", "康宁", "010-12345678", "MA01X", "张康宁"};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine::write_setting(ini, kSection, kKeys[i], values[i]));
    open_window();
    EXPECT_EQ(frame::app().clinic_window_ini_path, ini);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("诊所信息配置"));
    EXPECT_EQ(window->objectName(), QStringLiteral("窗口_诊所信息配置"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(boxes()[i]->text(), QString::fromUtf8(values[i])) << kKeys[i];
    EXPECT_TRUE(services.events.isEmpty());
}

// No file gives five empty boxes. A file with only 诊所简称 fills that box alone.
TEST_F(ClinicWindow, MissingKeysOrFileLoadEmpty) {
    open_window();
    for (auto* box : boxes()) EXPECT_TRUE(box->text().isEmpty());
    window.reset();
    ASSERT_TRUE(engine::write_setting(ini, kSection, "诊所简称", "康宁"));
    open_window();
    EXPECT_TRUE(window->编辑框_诊所名称->text().isEmpty());
    EXPECT_EQ(window->编辑框_诊所简称->text(), QStringLiteral("康宁"));
}

// Limits are counted in characters: 50 for the name, 20 for the short name and 15 for each other
// box. Typing three 康 more than the limit leaves exactly the limit, for example 53 typed into the
// name box leaves 50.
TEST_F(ClinicWindow, BoxesTakeTheEntryTextFormatAndTheirCharacterLimits) {
    open_window();
    const int limits[] = {50, 20, 15, 15, 15};
    for (int i = 0; i < 5; ++i) {
        ui::LineBox* box = boxes()[i];
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(box->max_chars(), limits[i]);
        EXPECT_EQ(box->font().family(), QStringLiteral("宋体"));
        EXPECT_EQ(box->font().pointSize(), 21);
        shelltest::type_text(box, QString(limits[i] + 3, QChar(0x5EB7)));  // 康
        EXPECT_EQ(box->text(), QString(limits[i], QChar(0x5EB7)));
    }
}

// Return adds nothing to the text. Pasted line breaks are dropped rather than turned into blanks.
TEST_F(ClinicWindow, TheBoxesAreSingleLine) {
    open_window();
    ui::LineBox* box = window->编辑框_诊所名称;
    shelltest::type_text(box, QStringLiteral("康宁"));
    QTest::keyClick(box, Qt::Key_Return);
    shelltest::type_text(box, QStringLiteral("诊所"));
    EXPECT_EQ(box->text(), QStringLiteral("康宁诊所"));
    // A pasted text comes in without its line breaks.
    box->insert(QStringLiteral("中医\r\n第二行"));
    EXPECT_EQ(box->text(), QStringLiteral("康宁诊所中医第二行"));
}

// For each of the three cases there is one error box titled 错误 and no sound. Focus moves to the
// name box although 法人姓名 had it, the window stays open and the file bytes do not change.
TEST_F(ClinicWindow, ANameOrShortNameThatIsEmptyIsRefusedAndNothingWritten) {
    ASSERT_TRUE(engine::write_setting(ini, kSection, "诊所名称", "旧名"));
    const QByteArray before = file_bytes();
    open_window();
    window->show();
    const char* cases[][2] = {{"", "康宁"}, {"康宁诊所", ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + "|" + c[1]);
        services.boxes.clear();
        services.events.clear();
        window->编辑框_诊所名称->setText(QString::fromUtf8(c[0]));
        window->编辑框_诊所简称->setText(QString::fromUtf8(c[1]));
        window->编辑框_法人姓名->setFocus();
        window->save_clinic_info();
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("诊所名称和简称不可为空。"), QStringLiteral("错误"), services::MsgIcon::Error));
        EXPECT_TRUE(services.sounds.isEmpty());
        EXPECT_EQ(window->focusWidget(), window->编辑框_诊所名称);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(file_bytes(), before);
    }
}

// The sound is played before the 设置成功！ box titled 恭喜, and the window is hidden afterwards. A short
// name of one blank passes the emptiness check but reads back as empty, because the reader trims
// values.
TEST_F(ClinicWindow, OkWritesAllFiveKeysPlaysTheSoundThenTellsAndCloses) {
    ASSERT_TRUE(engine::write_setting(ini, kSection, "联系电话", "旧电话"));
    open_window();
    window->show();
    window->编辑框_诊所名称->setText(QStringLiteral("康宁中医诊所"));
    window->编辑框_诊所简称->setText(QStringLiteral(" "));  // blanks count as a text
    window->编辑框_联系电话->setText(QString());
    window->编辑框_法人姓名->setText(QStringLiteral("张康宁"));
    window->save_clinic_info();

    EXPECT_EQ(services.events, (QStringList{sound_event(), QStringLiteral("box:设置成功！")}));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(read(kSection, "诊所名称"), "康宁中医诊所");
    EXPECT_EQ(read(kSection, "诊所简称"), "");  // the reader drops blanks around a value
    EXPECT_EQ(read(kSection, "联系电话"), "");
    EXPECT_EQ(read(kSection, "机构代码"), "");
    EXPECT_EQ(read(kSection, "法人姓名"), "张康宁");
    // All five keys stand in the file, also the empty ones.
    const QString text = QString::fromStdString(common::gbk_to_utf8(file_bytes().toStdString()));
    for (const char* key : kKeys) EXPECT_TRUE(text.contains(QString::fromUtf8(key) + QLatin1Char('='))) << key;
}

// A settings file that cannot be written (here: marked read-only) is a failed
// save: no success sound or message, the window stays with what was typed.
TEST_F(ClinicWindow, ASaveThatCannotBeWrittenSaysSoAndKeepsTheWindow) {
    // The file is made read-only for its owner and group, so the write fails. There is a single
    // error box and no sound, and the typed name stays in its box.
    ASSERT_TRUE(engine::write_setting(ini, kSection, "诊所名称", "旧名"));
    const QByteArray before = file_bytes();
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(ini), QFile::ReadOwner | QFile::ReadGroup));
    open_window();
    window->show();
    window->编辑框_诊所名称->setText(QStringLiteral("康宁中医诊所"));
    window->编辑框_诊所简称->setText(QStringLiteral("康宁"));
    window->save_clinic_info();
    EXPECT_EQ(services.events, QStringList{QStringLiteral("box:设置保存失败，请检查设置文件是否可写。")});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->编辑框_诊所名称->text(), QStringLiteral("康宁中医诊所"));
    EXPECT_EQ(file_bytes(), before);
}

// With no file yet, one section is written with the five keys in kKeys order. Splitting on runs of
// CR and LF ignores the line-end style.
TEST_F(ClinicWindow, NewKeysAreWrittenInTheirOrder) {
    open_window();
    for (int i = 0; i < 5; ++i) boxes()[i]->setText(QStringLiteral("值") + QString::number(i));
    window->save_clinic_info();
    const QString text = QString::fromStdString(common::gbk_to_utf8(file_bytes().toStdString()));
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"[诊所机构信息]", "诊所名称=值0", "诊所简称=值1", "联系电话=值2", "机构代码=值3",
                                  "法人姓名=值4"}));
}

// A plain Return on the OK button acts like a click, so the empty short name is refused and
// nothing is written. Shift+Return does nothing, so no second box appears. The last plain Return
// saves and closes the window.
TEST_F(ClinicWindow, EnterOnOkWithAnEmptyShortNameWritesNothing) {
    open_window();
    window->show();
    window->编辑框_诊所名称->setText(QStringLiteral("康宁中医诊所"));
    QTest::keyClick(window->按钮_确定, Qt::Key_Return);
    EXPECT_EQ(services.box_texts(), QStringList{"诊所名称和简称不可为空。"});
    EXPECT_TRUE(file_bytes().isEmpty());
    window->编辑框_诊所简称->setText(QStringLiteral("康宁"));
    QTest::keyClick(window->按钮_确定, Qt::Key_Return, Qt::ShiftModifier);  // not a click
    EXPECT_EQ(services.boxes.size(), 1u);
    QTest::keyClick(window->按钮_确定, Qt::Key_Return);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("设置成功！"));
    EXPECT_EQ(read(kSection, "诊所简称"), "康宁");
    EXPECT_FALSE(window->isVisible());
}

// Cancel, clicked or pressed with Return, closes the window without writing, sound or message. The
// window is destroyed before the next round opens a new one.
TEST_F(ClinicWindow, CancelAfterEditingLeavesTheFileUnchanged) {
    ASSERT_TRUE(engine::write_setting(ini, kSection, "诊所名称", "康宁"));
    const QByteArray before = file_bytes();
    for (bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter);
        open_window();
        window->show();
        window->编辑框_诊所名称->setText(QStringLiteral("别的诊所"));
        window->编辑框_诊所简称->setText(QStringLiteral("别的"));
        if (by_enter)
            QTest::keyClick(window->按钮_取消, Qt::Key_Return);
        else
            window->按钮_取消->click();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(file_bytes(), before);
        EXPECT_TRUE(services.events.isEmpty());
        window.reset();
    }
}

// The screen DPI is 200 only while the window is built and is restored before the checks. The
// fixed size 953×591 and the OK button's geometry show that no scaling was applied.
TEST_F(ClinicWindow, IsNotScaledToTheScreenDpi) {
    const int saved = ::screen_dpi();
    ::set_screen_dpi(200);
    open_window();
    ::set_screen_dpi(saved);
    EXPECT_EQ(window->size(), QSize(953, 591));
    EXPECT_EQ(window->按钮_确定->geometry(), QRect(456, 480, 200, 72));
}

// After the hooks are installed, run_hook returns true and passes the window to the services'
// modal call with application modality.
TEST_F(ClinicWindow, TheHookOpensItModally) {
    shell::install_physician_and_settings_windows();
    QString opened;
    services.on_modal = [&](QWidget* w) {
        opened = w->objectName();
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    };
    EXPECT_TRUE(frame::run_hook(frame::hook::kClinicInfo));
    EXPECT_EQ(opened, QStringLiteral("窗口_诊所信息配置"));
}

}  // namespace
