// 窗口_打印内容设置: loading and saving the print-content settings.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "common/text.h"
#include "records/settings_defaults.h"
#include "main/frame/anchor_layout.h"
#include "main/shell/physicians.h"
#include "main/shell/print_settings.h"
#include "tests/settings_windows/settings_fixture.h"
#include "tests/shell/typing.h"
#include "tests/support/accessibility.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using settings_test::SettingsWindowTest;

namespace {

using testing_support::accessible_name;

// Every print key is read from and written to this one section of the settings file.
constexpr const char* kSection = "打印内容";
// Index i here names the same switch as window->switches()[i] and shell::kPrintSwitches[i].
// ticked() and the save checks depend on that pairing, which the caption test confirms key by key.
const char* const kSwitchKeys[] = {"诊疗号", "主诉", "现病史", "体格检查", "既往史",   "诊断",
                                   "治疗原则", "处方", "医生批注", "备注",   "诊疗医师", "就诊日期"};

// The window reads the settings file when it is built. Each test therefore writes the file first
// and only then calls open_window(); reopening is how a test sees what a save left behind.
class PrintWindow : public SettingsWindowTest {
protected:
    void open_window() { window = std::make_unique<shell::PrintSettingsWindow>(); }
    // The window is destroyed before the base teardown runs, so it never outlives the fixture
    // state it was built against.
    void TearDown() override {
        window.reset();
        SettingsWindowTest::TearDown();
    }
    // Returns the keys of the checked switches in kSwitchKeys order. The 12 is the length of both
    // arrays.
    QStringList ticked() const {
        QStringList keys;
        for (std::size_t i = 0; i < 12; ++i)
            if (window->switches()[i]->isChecked()) keys << QString::fromUtf8(kSwitchKeys[i]);
        return keys;
    }
    std::unique_ptr<shell::PrintSettingsWindow> window;
};

// The window has no title but a fixed object name. Only the prescription-title list is editable,
// so it alone can hold text that is not one of its items.
TEST_F(PrintWindow, TheControlsCarryTheirCaptionsAndItems) {
    open_window();
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->objectName(), QStringLiteral("窗口_打印内容设置"));
    const char* captions[] = {"打印诊疗号", "打印主诉",     "打印现病史", "打印体格检查", "打印既往史",
                              "打印诊断",   "打印治疗原则", "打印处方/处治", "打印医生批注", "打印备注",
                              "打印诊疗医师", "打印就诊日期"};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(window->switches()[i]->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(window->switches()[i]->objectName(), QString::fromUtf8("选择框_") + QString::fromUtf8(kSwitchKeys[i]));
        EXPECT_EQ(shell::kPrintSwitches[i].key, std::string(kSwitchKeys[i]));
    }
    auto items = [](QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(window->组合框_处方处治显示选择), (QStringList{"【处方】", "【处治】", "【处理手法】", "【手法】"}));
    EXPECT_TRUE(window->组合框_处方处治显示选择->isEditable());
    EXPECT_EQ(items(window->组合框_备注标题类型), (QStringList{"显示备注标题", "不显示备注标题"}));
    EXPECT_FALSE(window->组合框_备注标题类型->isEditable());
    EXPECT_EQ(items(window->组合框_打印日期), (QStringList{"不编辑打印日期", "编辑打印日期"}));
    EXPECT_FALSE(window->组合框_打印日期->isEditable());
}

// The default file ticks all 12 switches, and the window uses the same settings path as the
// fixture.
TEST_F(PrintWindow, WithTheDefaultsEverythingIsTicked) {
    records::write_default_print_settings(frame::app().resource_folder);
    open_window();
    EXPECT_EQ(frame::app().print_settings_window_ini_path, ini);
    EXPECT_EQ(ticked().size(), 12);
    EXPECT_EQ(window->组合框_备注标题类型->currentText(), QStringLiteral("显示备注标题"));
    EXPECT_EQ(window->组合框_处方处治显示选择->currentText(), QStringLiteral("【处方】"));
    EXPECT_EQ(window->组合框_打印日期->currentText(), QStringLiteral("不编辑打印日期"));
}

// The file exists but has no print section. The two fixed lists fall back to index 0, and the
// editable list shows empty text rather than its first item.
TEST_F(PrintWindow, WithoutTheSectionNothingIsTickedAndTheListsStandOnTheirFirstItem) {
    ASSERT_TRUE(engine::write_setting(ini, "诊所机构信息", "诊所名称", "康宁"));
    open_window();
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(window->组合框_备注标题类型->currentIndex(), 0);
    EXPECT_EQ(window->组合框_处方处治显示选择->currentText(), QString());
    EXPECT_EQ(window->组合框_打印日期->currentIndex(), 0);
}

// Only a value that is exactly "1" once trimmed ticks a switch. So "1" (诊疗号), " 1" (诊断), "1 "
// (治疗原则) and "1" (就诊日期) tick, while "11", "01", "2" and "true" do not.
TEST_F(PrintWindow, OnlyTheValueOneTicksASwitch) {
    const char* values[] = {"1", "0", "", "2", "true", " 1", "1 ", "11", "真", "01", "-1", "1"};
    for (std::size_t i = 0; i < 12; ++i) ASSERT_TRUE(engine::write_setting(ini, kSection, kSwitchKeys[i], values[i]));
    open_window();
    // Blanks around a value are not part of it.
    EXPECT_EQ(ticked(), (QStringList{"诊疗号", "诊断", "治疗原则", "就诊日期"}));
}

// The index is the leading integer of the value: "1x" gives 1, and "" or "abc" give 0. Numbers
// past the two items, negatives and the overflowing value all leave no selection (-1).
TEST_F(PrintWindow, ListIndexesComeFromTheIntegerOfTheValue) {
    struct Case {
        const char* value;
        int index;
    };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"", 0}, {"abc", 0}, {"1x", 1}, {"2", -1}, {"-1", -1}, {"99999999999", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(engine::write_setting(ini, kSection, "备注标题类型", c.value));
        ASSERT_TRUE(engine::write_setting(ini, kSection, "自定义打印日期", c.value));
        open_window();
        EXPECT_EQ(window->组合框_备注标题类型->currentIndex(), c.index);
        EXPECT_EQ(window->组合框_打印日期->currentIndex(), c.index);
        // The window is dropped each round so the next open reads the newly written values.
        window.reset();
    }
}

// A successful save plays the sound first and then shows the information box. It writes "0" for
// each unticked switch and stores the title list's text, not its index.
TEST_F(PrintWindow, OkWritesEveryKeyThenPlaysTheSoundTellsAndCloses) {
    records::write_default_print_settings(frame::app().resource_folder);
    open_window();
    window->show();
    window->选择框_主诉->setChecked(false);
    window->选择框_处方->setChecked(false);
    window->选择框_就诊日期->setChecked(false);
    window->组合框_备注标题类型->setCurrentIndex(1);
    window->组合框_打印日期->setCurrentIndex(1);
    window->组合框_处方处治显示选择->setCurrentIndex(2);
    window->save_print_settings();

    EXPECT_EQ(services.events, (QStringList{sound_event(), QStringLiteral("box:设置成功！")}));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_FALSE(window->isVisible());
    for (const char* key : kSwitchKeys) {
        const bool off = std::string(key) == "主诉" || std::string(key) == "处方" || std::string(key) == "就诊日期";
        EXPECT_EQ(read(kSection, key), off ? "0" : "1") << key;
    }
    EXPECT_EQ(read(kSection, "备注标题类型"), "1");
    EXPECT_EQ(read(kSection, "自定义打印日期"), "1");
    EXPECT_EQ(read(kSection, "处方处治标题"), "【处理手法】");
}

// A settings file that cannot be written (here: marked read-only) is a failed
// save: no success sound or message, the window stays with the choices made.
TEST_F(PrintWindow, ASaveThatCannotBeWrittenSaysSoAndKeepsTheWindow) {
    records::write_default_print_settings(frame::app().resource_folder);
    const QByteArray before = file_bytes();
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(ini), QFile::ReadOwner | QFile::ReadGroup));
    open_window();
    window->show();
    window->选择框_主诉->setChecked(false);
    window->save_print_settings();
    EXPECT_EQ(services.events, QStringList{QStringLiteral("box:设置保存失败，请检查设置文件是否可写。")});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->选择框_主诉->isChecked());
    EXPECT_EQ(file_bytes(), before);
}

// With no print section present, one save writes all 15 keys. The switches come first, then
// 备注标题类型, 自定义打印日期 and 处方处治标题.
TEST_F(PrintWindow, OkWritesTheWholeSectionWhenItWasMissing) {
    open_window();
    window->选择框_诊断->setChecked(true);
    window->save_print_settings();
    for (const char* key : kSwitchKeys) EXPECT_EQ(read(kSection, key), std::string(key) == "诊断" ? "1" : "0") << key;
    EXPECT_EQ(read(kSection, "备注标题类型"), "0");
    EXPECT_EQ(read(kSection, "自定义打印日期"), "0");
    EXPECT_EQ(read(kSection, "处方处治标题"), "");
    // The section is written whole, in this order, the empty title too.
    const QString text = QString::fromStdString(common::gbk_to_utf8(file_bytes().toStdString()));
    QStringList expected{"[打印内容]"};
    for (const char* key : kSwitchKeys)
        expected << QString::fromUtf8(key) + (std::string(key) == "诊断" ? QStringLiteral("=1") : QStringLiteral("=0"));
    expected << "备注标题类型=0" << "自定义打印日期=0" << "处方处治标题=";
    EXPECT_EQ(text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts), expected);
}

// Whatever is typed in the title list is saved exactly as typed; pressing Enter does not add it as
// a fifth item.
TEST_F(PrintWindow, ATypedTitleIsStoredAsTypedAndAClearedOneAsEmpty) {
    records::write_default_print_settings(frame::app().resource_folder);
    open_window();
    window->show();
    QLineEdit* edit = window->组合框_处方处治显示选择->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    shelltest::type_text(edit, QStringLiteral("【处"));  // no completion to an item
    EXPECT_EQ(window->组合框_处方处治显示选择->currentText(), QStringLiteral("【处"));
    edit->selectAll();
    shelltest::type_text(edit, QStringLiteral("【推拿手法】"));
    QTest::keyClick(edit, Qt::Key_Return);  // Enter adds no item
    EXPECT_EQ(window->组合框_处方处治显示选择->count(), 4);
    window->save_print_settings();
    EXPECT_EQ(read(kSection, "处方处治标题"), "【推拿手法】");

    // The event log is cleared so only the second save's events would be counted.
    services.events.clear();
    open_window();
    EXPECT_EQ(window->组合框_处方处治显示选择->currentText(), QStringLiteral("【推拿手法】"));
    window->组合框_处方处治显示选择->lineEdit()->clear();
    window->save_print_settings();
    EXPECT_EQ(read(kSection, "处方处治标题"), "");
}

// A stored index of 1 is kept. "7" shows no selection (index -1), yet the save writes "1" for it.
TEST_F(PrintWindow, ATitleTypeOfOneStaysOneAndAnIndexOutsideTheListWritesOne) {
    records::write_default_print_settings(frame::app().resource_folder);
    ASSERT_TRUE(engine::write_setting(ini, kSection, "备注标题类型", "1"));
    ASSERT_TRUE(engine::write_setting(ini, kSection, "自定义打印日期", "7"));
    open_window();
    EXPECT_EQ(window->组合框_备注标题类型->currentText(), QStringLiteral("不显示备注标题"));
    EXPECT_EQ(window->组合框_打印日期->currentIndex(), -1);
    window->save_print_settings();
    EXPECT_EQ(read(kSection, "备注标题类型"), "1");
    EXPECT_EQ(read(kSection, "自定义打印日期"), "1");
}

// Cancel, whether clicked or pressed with Enter, closes the window without writing the file or
// logging a sound or box.
TEST_F(PrintWindow, CancelAfterEditingLeavesTheFileUnchanged) {
    records::write_default_print_settings(frame::app().resource_folder);
    const QByteArray before = file_bytes();
    for (bool by_enter : {false, true}) {
        SCOPED_TRACE(by_enter);
        open_window();
        window->show();
        for (QCheckBox* box : window->switches()) box->setChecked(false);
        window->组合框_备注标题类型->setCurrentIndex(1);
        window->组合框_处方处治显示选择->setEditText(QStringLiteral("【手法】"));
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

// Enter with Shift, Ctrl or Alt does nothing: the file is never created and the window stays open.
// Plain Enter saves "0" for every switch, since there was no section to load from.
TEST_F(PrintWindow, EnterOnOkSavesOnlyWithoutShiftCtrlAlt) {
    open_window();
    window->show();
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(window->按钮_确定, Qt::Key_Return, m);
    EXPECT_TRUE(file_bytes().isEmpty());
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window->按钮_确定, Qt::Key_Return);
    EXPECT_EQ(read(kSection, "诊疗号"), "0");
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PrintWindow, IsNotScaledToTheScreenDpi) {
    // The screen DPI is raised only while the window is built and is restored at once, so other
    // tests are unaffected. The size and button geometry must still match the unscaled pixel
    // values.
    const int saved = ::screen_dpi();
    ::set_screen_dpi(200);
    open_window();
    ::set_screen_dpi(saved);
    EXPECT_EQ(window->size(), QSize(1186, 678));
    EXPECT_EQ(window->按钮_确定->geometry(), QRect(696, 568, 200, 72));
}

TEST_F(PrintWindow, TheHookOpensItModally) {
    // Installing the windows registers the print-content hook. on_modal records which window the
    // hook opened and checks that it is application-modal.
    shell::install_physician_and_settings_windows();
    QString opened;
    services.on_modal = [&](QWidget* w) {
        opened = w->objectName();
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    };
    EXPECT_TRUE(frame::run_hook(frame::hook::kPrintContent));
    EXPECT_EQ(opened, QStringLiteral("窗口_打印内容设置"));
}

}  // namespace
