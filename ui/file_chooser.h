#pragma once
// Qt's own file dialog as the programs show it, to choose a file to open, a
// name to save under or a folder. Qt's own, not the desktop's: it speaks the
// program's Chinese translation and works alike on every desktop.
//
// - A name or path typed into the box (文件名称) wins: absolute, or relative to
//   the folder shown. Qt's dialog takes a row selected in its list over the
//   box, and selects rows itself while a name is typed (typing "../other"
//   passes "..", the folder above, which stays selected). So when the box had
//   the keyboard focus after the list, the dialog drops the list's selection
//   as it is accepted and takes the box's text.
// - Choosing a file to open, the row the list announces when the focus enters
//   it is the selected one, so Enter opens that file; the two are tied only
//   while the list has the focus, so typing leaves the list alone. Choosing a
//   folder or a name to save keeps Qt's way: a row passed on the way to the
//   buttons must not replace the folder shown or the name typed.
#include <QFileDialog>

class QLineEdit;

namespace ui {

class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, const QString& title, const QString& folder, const QString& filter, FileMode mode,
                AcceptMode accept_mode);

    // The chosen file or folder (the path cleaned of "." and ".." parts);
    // empty when nothing was chosen.
    QString chosen() const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_ = nullptr;
    bool box_after_list_ = true;  // the box had the focus after the list (it starts with it)
};

}  // namespace ui
