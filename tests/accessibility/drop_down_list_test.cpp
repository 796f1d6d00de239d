// A drop-down list is announced with its label, not only its value, and the
// editor of an editable list carries the list's name: in the program's
// windows (tested with every window) and in any window the program shows,
// such as the print preview's zoom list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "runtime/access_rules.h"
#include "tests/support/accessibility.h"
#include "tests/support/qt_app.h"

namespace {

using testing_support::accessible_label;
using testing_support::accessible_name;

TEST(DropDownList, ShownInAnyWindowItIsAnnouncedByItsCaption) {
    testing_support::app();
    rt::install_access_rules();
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
    EXPECT_TRUE(rt::window_accelerators(&window).empty());
}

}  // namespace
