// A drop-down list is announced with its label, not only its value, and the
// editor of an editable list carries the list's name: in the program's
// windows (tested with every window) and in any window the program shows,
// such as the print preview's zoom list and the lists of Qt's own file
// chooser, which stand after their captions without being their buddies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <map>

#include "common/translation.h"
#include "services/services.h"

#include "ui/access_rules.h"
#include "tests/support/accessibility.h"
#include "tests/support/dialogs.h"
#include "tests/support/qt_app.h"

namespace {

using testing_support::accessible_label;
using testing_support::accessible_name;

TEST(DropDownList, ShownInAnyWindowItIsAnnouncedByItsCaption) {
    testing_support::app();
    ui::install_access_rules();
    QWidget window;
    auto* zoom = new QComboBox(&window);
    zoom->setEditable(true);
    zoom->addItems({QStringLiteral("100%"), QStringLiteral("200%")});
    zoom->setAccessibleName(QStringLiteral("缩放 R&D"));
    auto* kind = new QComboBox(&window);
    auto* caption = new QLabel(QStringLiteral("类型："), &window);
    caption->setBuddy(kind);
    window.show();

    EXPECT_EQ(accessible_name(zoom), QStringLiteral("100%"));  // its value, as this platform reads it
    EXPECT_EQ(accessible_label(zoom), QStringLiteral("缩放 R&D"));
    EXPECT_EQ(accessible_name(zoom->lineEdit()), QStringLiteral("缩放 R&D"));
    // A list with a label of its own keeps it alone.
    EXPECT_EQ(accessible_label(kind), QStringLiteral("类型："));
    EXPECT_EQ(kind->parentWidget()->findChildren<QLabel*>().size(), 2);
    // The hidden label claims no key.
    EXPECT_TRUE(ui::window_accelerators(&window).empty());
}

TEST(DropDownList, WithoutBuddyItTakesTheCaptionStandingBeforeIt) {
    testing_support::app();
    ui::install_access_rules();
    QWidget window;
    auto* grid = new QGridLayout(&window);
    // Caption left of a row that the list opens (Qt's file chooser: "查找范围：").
    grid->addWidget(new QLabel(QStringLiteral("查找范围："), &window), 0, 0);
    auto* row = new QHBoxLayout;
    auto* folder = new QComboBox(&window);
    row->addWidget(folder);
    row->addWidget(new QLabel(QStringLiteral("说明"), &window));
    auto* after_caption = new QComboBox(&window);  // the free label before it in its box
    row->addWidget(after_caption);
    grid->addLayout(row, 0, 1);
    // Caption in the grid cell to the left.
    grid->addWidget(new QLabel(QStringLiteral("文件类型："), &window), 1, 0);
    auto* kind = new QComboBox(&window);
    grid->addWidget(kind, 1, 1);
    // A label that already labels another control is not taken.
    auto* taken = new QLabel(QStringLiteral("名称："), &window);
    auto* name = new QLineEdit(&window);
    taken->setBuddy(name);
    grid->addWidget(taken, 2, 0);
    auto* after_taken = new QComboBox(&window);
    grid->addWidget(after_taken, 2, 1);
    grid->addWidget(name, 3, 1);
    // Nothing before it: no label.
    auto* column = new QVBoxLayout;
    auto* first = new QComboBox(&window);
    column->addWidget(first);
    grid->addLayout(column, 4, 0);
    window.show();

    EXPECT_EQ(accessible_label(folder), QStringLiteral("查找范围："));
    EXPECT_EQ(accessible_label(after_caption), QStringLiteral("说明"));
    EXPECT_EQ(accessible_label(kind), QStringLiteral("文件类型："));
    EXPECT_EQ(accessible_label(after_taken), QString());
    EXPECT_EQ(taken->buddy(), name);
    EXPECT_EQ(accessible_label(first), QString());
}

TEST(DropDownList, QtsFileChooserAnnouncesItsListsByTheirCaptions) {
    testing_support::app();
    ASSERT_TRUE(common::install_chinese_translation());
    ui::install_access_rules();
    services::QtServices services;
    QTemporaryDir folder;
    std::map<QString, QString> labels;  // list -> the caption it is announced by
    const bool seen = testing_support::while_shown<QFileDialog>(
        [&] {
            services.save_file_name(nullptr, QStringLiteral("请选择备份文件"), folder.path(),
                                    QStringLiteral("备份文件 (*.zip)"));
        },
        [&](QFileDialog* dialog) {
            for (QComboBox* list : dialog->findChildren<QComboBox*>())
                if (list->isVisibleTo(dialog)) labels[list->objectName()] = accessible_label(list);
            dialog->reject();
        });
    ASSERT_TRUE(seen);
    ASSERT_EQ(labels.size(), 2u);
    for (const auto& [list, label] : labels) EXPECT_FALSE(label.trimmed().isEmpty()) << list.toStdString();
}

}  // namespace
