// The file chooser of a restore, worked from the keyboard: the row the list
// announces when the focus enters it is the selected one, and Enter opens the
// file on that row (a row that is only current would make Enter do nothing).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAbstractItemView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "services/services.h"
#include "tests/support/qt_app.h"

namespace {

TEST(FileChooser, EnterOpensTheFileOnTheRowTheListAnnounces) {
    testing_support::app();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"备份1.zip", "备份2.zip"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    bool first_selected_on_entry = false;
    QString announced;  // the file on the row that is current when the focus enters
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
        // The file list as it shows: a list, or the detailed list (the default).
        QAbstractItemView* list = nullptr;
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
            if (view->isVisible() && (view->objectName() == QStringLiteral("listView") ||
                                      view->objectName() == QStringLiteral("treeView")))
                list = view;
        if (list == nullptr || !list->isVisible() || list->model()->rowCount(list->rootIndex()) < 2) return;
        poll.stop();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog)) {
            dialog->reject();
            return;
        }
        list->setFocus(Qt::TabFocusReason);
        const QModelIndex entered = list->currentIndex();
        first_selected_on_entry = entered.isValid() && entered.row() == 0 &&
                                  list->selectionModel()->isSelected(entered);
        // The folder's model may still sort its rows after they appear: what
        // counts is that Enter opens the file the list announced, wherever
        // that row moves.
        announced = entered.siblingAtColumn(0).data(QFileSystemModel::FilePathRole).toString();
        QTest::keyClick(list, Qt::Key_Return);
        if (dialog->isVisible()) dialog->reject();  // Enter did nothing
    });
    poll.start();
    services::QtServices services;
    const QString chosen = services.open_file_name(nullptr, QStringLiteral("请选择备份文件"), folder.path(),
                                                   QStringLiteral("备份文件 (*.zip)"));
    poll.stop();
    EXPECT_TRUE(first_selected_on_entry);
    ASSERT_TRUE(announced == folder.filePath(QStringLiteral("备份1.zip")) ||
                announced == folder.filePath(QStringLiteral("备份2.zip")))
        << announced.toStdString();
    EXPECT_EQ(chosen, announced);
}

}  // namespace
