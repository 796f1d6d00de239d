// The file choosers (open, save, folder), worked from the keyboard: the row the
// list of the open dialog announces when the focus enters it is the selected
// one, and Enter opens the file on that row (a row that is only current would
// make Enter do nothing); a name or path typed into the box wins over any row,
// in every chooser.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "services/services.h"
#include "tests/support/qt_app.h"

namespace {

// The file list as it shows: a list, or the detailed list (the default).
QAbstractItemView* file_list(QFileDialog* dialog) {
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->isVisible() &&
            (view->objectName() == QStringLiteral("listView") || view->objectName() == QStringLiteral("treeView")))
            return view;
    return nullptr;
}

// Opens a chooser with `open` and, once it is active and its list shows at
// least `rows` rows, hands it to `user`; a chooser still open after that is
// cancelled. Returns what `open` returned.
QString with_chooser(const std::function<QString()>& open, int rows, const std::function<void(QFileDialog*)>& user) {
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        if (waited.elapsed() > 60000) {  // the folder never listed: give up
            poll.stop();
            dialog->reject();
            return;
        }
        QAbstractItemView* list = file_list(dialog);
        if (list == nullptr || list->model()->rowCount(list->rootIndex()) < rows) return;
        poll.stop();
        dialog->activateWindow();
        if (QTest::qWaitForWindowActive(dialog)) user(dialog);
        if (dialog->isVisible()) dialog->reject();  // the user's keys did not end it
    });
    poll.start();
    const QString chosen = open();
    poll.stop();
    return chosen;
}

void make_file(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(FileChooser, EnterOpensTheFileOnTheRowTheListAnnounces) {
    testing_support::app();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"备份1.zip", "备份2.zip"}) make_file(folder.filePath(QString::fromUtf8(name)));

    bool first_selected_on_entry = false;
    QString announced;  // the file on the row that is current when the focus enters
    services::QtServices services;
    const QString chosen = with_chooser(
        [&] {
            return services.open_file_name(nullptr, QStringLiteral("请选择备份文件"), folder.path(),
                                           QStringLiteral("备份文件 (*.zip)"));
        },
        2,
        [&](QFileDialog* dialog) {
            QAbstractItemView* list = file_list(dialog);
            list->setFocus(Qt::TabFocusReason);
            const QModelIndex entered = list->currentIndex();
            first_selected_on_entry = entered.isValid() && entered.row() == 0 &&
                                      list->selectionModel()->isSelected(entered);
            // The folder's model may still sort its rows after they appear:
            // what counts is that Enter opens the file the list announced,
            // wherever that row moves.
            announced = entered.siblingAtColumn(0).data(QFileSystemModel::FilePathRole).toString();
            QTest::keyClick(list, Qt::Key_Return);
        });
    EXPECT_TRUE(first_selected_on_entry);
    ASSERT_TRUE(announced == folder.filePath(QStringLiteral("备份1.zip")) ||
                announced == folder.filePath(QStringLiteral("备份2.zip")))
        << announced.toStdString();
    EXPECT_EQ(chosen, announced);
}

// The user types a name or a path into the box (文件名称) and presses Enter
// or the accepting button; first, in some cases, they went through the list
// and back, which selected a row there. What they typed is what the chooser
// gives, whatever row the list had.
TEST(FileChooser, ANameOrPathTypedIntoTheBoxWins) {
    testing_support::app();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString here = root.filePath(QStringLiteral("备份"));
    const QString other = root.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(here + QStringLiteral("/旧备份")));
    ASSERT_TRUE(QDir().mkpath(other));
    for (const char* name : {"a1.zip", "a2.zip"}) make_file(here + "/" + QString::fromUtf8(name));
    make_file(other + QStringLiteral("/x.zip"));

    enum class Chooser { open, save, folder };
    const struct Case {
        const char* what;
        Chooser chooser;
        QString typed;
        bool through_list_first;
        bool by_button;
        QString expected;
    } cases[] = {
        {"open, absolute path", Chooser::open, other + QStringLiteral("/x.zip"), false, false, other + "/x.zip"},
        {"open, relative path", Chooser::open, QStringLiteral("../other/x.zip"), false, false, other + "/x.zip"},
        {"open, path, 打开", Chooser::open, other + QStringLiteral("/x.zip"), false, true, other + "/x.zip"},
        {"open, path after the list", Chooser::open, other + QStringLiteral("/x.zip"), true, false, other + "/x.zip"},
        {"open, name after the list", Chooser::open, QStringLiteral("a1.zip"), true, false, here + "/a1.zip"},
        {"save, absolute path", Chooser::save, other + QStringLiteral("/new.zip"), false, false, other + "/new.zip"},
        {"save, relative path", Chooser::save, QStringLiteral("../other/new.zip"), false, true, other + "/new.zip"},
        {"save, path after the list", Chooser::save, other + QStringLiteral("/new.zip"), true, false, other + "/new.zip"},
        {"folder, absolute path", Chooser::folder, other, false, false, other},
        {"folder, relative path", Chooser::folder, QStringLiteral("../other"), false, true, other},
        {"folder, path after the list", Chooser::folder, other, true, false, other},
    };
    services::QtServices services;
    for (const Case& c : cases) {
        const auto open = [&]() -> QString {
            switch (c.chooser) {
                case Chooser::open:
                    return services.open_file_name(nullptr, QStringLiteral("请选择备份文件"), here,
                                                   QStringLiteral("备份文件 (*.zip)"));
                case Chooser::save:
                    return services.save_file_name(nullptr, QStringLiteral("请选择数据库备份目录"), here,
                                                   QStringLiteral("备份文件(*.zip)"));
                case Chooser::folder: return services.existing_folder(nullptr, QStringLiteral("选择文件夹"), here);
            }
            return {};
        };
        const QString chosen = with_chooser(open, c.chooser == Chooser::folder ? 1 : 3, [&](QFileDialog* dialog) {
            auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(box, nullptr);
            if (c.through_list_first) {
                QAbstractItemView* list = file_list(dialog);
                list->setFocus(Qt::BacktabFocusReason);
                QTest::keyClick(list, Qt::Key_End);
            }
            box->setFocus(Qt::TabFocusReason);
            box->selectAll();
            QTest::keyClicks(box, c.typed);
            if (!c.by_button) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            QPushButton* accept = buttons->button(c.chooser == Chooser::save ? QDialogButtonBox::Save
                                                                             : QDialogButtonBox::Open);
            ASSERT_NE(accept, nullptr);
            ASSERT_TRUE(accept->isEnabled()) << c.what;
            QTest::mouseClick(accept, Qt::LeftButton);
        });
        EXPECT_EQ(chosen.toStdString(), c.expected.toStdString())
            << c.what;
    }
}

}  // namespace
