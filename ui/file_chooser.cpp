/*
 * Shows Qt's non-native file dialog, with a typed name taking precedence over the list's
 * selection. The constructor filters the events of the name box and the list views; eventFilter
 * notes which of them took the focus last, and accept clears the selection when that was the box
 * and it holds text.
 */
#include "ui/file_chooser.h"

#include <QAbstractItemView>
#include <QDir>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "ui/item_views.h"

namespace ui {

namespace {

// Object names of the widgets inside Qt's non-native dialog; a miss leaves box_ null and that
// widget unfiltered.
const QString kBoxName = QStringLiteral("fileNameEdit");
const QString kListNames[] = {QStringLiteral("listView"), QStringLiteral("treeView")};

}  // namespace

FileChooser::FileChooser(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                         FileMode mode, AcceptMode accept_mode)
    : QFileDialog(parent, title, folder, filter) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(mode);
    setAcceptMode(accept_mode);
    if (mode == QFileDialog::Directory) setOption(QFileDialog::ShowDirsOnly, true);
    box_ = findChild<QLineEdit*>(kBoxName);
    if (box_) box_->installEventFilter(this);
    for (const QString& name : kListNames)
        if (auto* list = findChild<QAbstractItemView*>(name)) list->installEventFilter(this);
    if (mode == QFileDialog::ExistingFile) keep_current_rows_selected(this, Tied::while_focused);
}

QString FileChooser::chosen() const {
    if (result() != QDialog::Accepted) return {};
    const QString path = selectedFiles().value(0);
    // For example "/home/x/../y/./f" cleans to "/home/y/f"; an empty path is returned as it is.
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    // Only focus-in is recorded: true when the box took the focus, false when a list did, so the
    // latest one wins.
    if (event->type() == QEvent::FocusIn) box_after_list_ = watched == box_;
    return QFileDialog::eventFilter(watched, event);
}

void FileChooser::accept() {
    if (box_after_list_ && box_ && !box_->text().isEmpty()) {
        // The list's views share one selection model.
        if (auto* list = findChild<QAbstractItemView*>(kListNames[0]); list && list->selectionModel())
            list->selectionModel()->clear();
    }
    QFileDialog::accept();
}

}  // namespace ui
