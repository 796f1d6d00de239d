// What the boxes and drop-down lists give a screen reader to read (the words
// Orca speaks from them are tested with Orca itself, in tests/orca): a box's
// text is one run of attributes from its first character to its last, so
// that a reader splitting a line by its runs keeps the whole line; a closed
// drop-down list carries its current value as its text; a menu item that
// opens a submenu is collapsed while the submenu is closed, a checked item
// is checked.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include "ui/access_rules.h"
#include "ui/line_box.h"
#include "tests/support/qt_app.h"

namespace {

QAccessibleTextInterface* text_of(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->textInterface() : nullptr;
}

TEST(ScreenReader, EveryOffsetOfABoxLiesInOneRunOfItsWholeText) {
    testing_support::app();
    ui::install_access_rules();
    QWidget window;
    auto* line_box = new ui::LineBox(0, &window);
    auto* plain = new QLineEdit(&window);
    for (QLineEdit* box : {static_cast<QLineEdit*>(line_box), plain}) {
        for (const QString& text : {QStringLiteral("光明诊所"), QStringLiteral("王五"), QStringLiteral("13900000002"),
                                    QStringLiteral("01"), QStringLiteral("1")}) {
            box->setText(text);
            QAccessibleTextInterface* reader = text_of(box);
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->text(0, reader->characterCount()), text);
            for (int offset = 0; offset < text.size(); ++offset) {
                int start = -1, end = -1;
                reader->attributes(offset, &start, &end);
                EXPECT_EQ(start, 0) << text.toStdString() << " at " << offset;
                EXPECT_EQ(end, text.size()) << text.toStdString() << " at " << offset;
            }
            int start = -1, end = -1;
            EXPECT_EQ(reader->textAtOffset(static_cast<int>(text.size()) - 1, QAccessible::LineBoundary, &start, &end),
                      text);
        }
    }
}

TEST(ScreenReader, APasswordBoxTellsNoPartOfItsText) {
    testing_support::app();
    ui::install_access_rules();
    QLineEdit box;
    box.setEchoMode(QLineEdit::Password);
    box.setText(QStringLiteral("secret"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("******"));
    EXPECT_TRUE(iface->state().passwordEdit);
    int start = 0, end = 0;
    EXPECT_TRUE(iface->textInterface()->textAtOffset(0, QAccessible::LineBoundary, &start, &end).isEmpty());
    EXPECT_TRUE(iface->textInterface()->text(0, 6).isEmpty());
}

TEST(ScreenReader, AClosedDropDownListReadsItsValueAsItsText) {
    testing_support::app();
    ui::install_access_rules();
    QComboBox sex;
    sex.addItems({QStringLiteral("男"), QStringLiteral("女")});
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&sex);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    ASSERT_NE(iface->textInterface(), nullptr);
    EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()), QStringLiteral("男"));
    sex.setCurrentIndex(1);
    EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()), QStringLiteral("女"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("女"));  // its name is its value on this platform
    ASSERT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(0)->object(), static_cast<QObject*>(sex.view()));
    EXPECT_EQ(iface->indexOfChild(iface->child(0)), 0);

    // An editable list is read through its editor, its second child.
    QComboBox ethnic;
    ethnic.setEditable(true);
    ethnic.addItems({QStringLiteral("汉族")});
    QAccessibleInterface* editable = QAccessible::queryAccessibleInterface(&ethnic);
    EXPECT_EQ(editable->textInterface(), nullptr);
    ASSERT_EQ(editable->childCount(), 2);
    EXPECT_EQ(editable->child(1)->object(), static_cast<QObject*>(ethnic.lineEdit()));
    EXPECT_EQ(editable->child(1)->textInterface()->text(0, 2), QStringLiteral("汉族"));
}

TEST(ScreenReader, AMenuItemTellsThatItOpensASubmenuAndACheckedOneThatItIsChecked) {
    testing_support::app();
    ui::install_access_rules();
    QMenu menu;
    menu.addAction(QStringLiteral("数据概览"));
    QMenu* submenu = menu.addMenu(QStringLiteral("患者查询模糊搜索"));
    QAction* by_name = submenu->addAction(QStringLiteral("姓名或手机号模糊搜索"));
    by_name->setCheckable(true);

    // The items as the screen reader finds them, as children of their menus.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(submenu)->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);  // a check box would lose its place in the menu
    EXPECT_EQ(QAccessible::queryAccessibleInterface(submenu)->indexOfChild(item), 0);
    EXPECT_FALSE(item->state().checked);
    by_name->setChecked(true);
    EXPECT_TRUE(item->state().checked);
    EXPECT_EQ(item->parent()->object(), submenu);

    QAccessibleInterface* opener = QAccessible::queryAccessibleInterface(&menu)->child(1);
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(opener->role(), QAccessible::MenuItem);
    EXPECT_TRUE(opener->state().expandable);
    EXPECT_TRUE(opener->state().collapsed);
    EXPECT_EQ(opener->text(QAccessible::Name), QStringLiteral("患者查询模糊搜索"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&menu)->indexOfChild(opener), 1);
    EXPECT_EQ(opener->childCount(), 1);
    EXPECT_EQ(opener->child(0)->object(), submenu);

    QAccessibleInterface* other = QAccessible::queryAccessibleInterface(&menu)->child(0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->role(), QAccessible::MenuItem);
    EXPECT_FALSE(other->state().expandable);
}

}  // namespace
