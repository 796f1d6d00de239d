/*
 * Gives Qt's accessibility layer its own interfaces for one-line boxes and drop-down lists, chosen
 * by the accessible_box factory from the class name Qt passes in. LineEditAccessible forwards
 * every text, selection, caret and edit request to its QLineEdit and hides a password box's
 * characters. ComboBoxAccessible reports the current text as a read-only text with neither caret
 * nor selection, and lists the pop-up view and, when the list is editable, its editor as its
 * children. Both build their attribute answers with one_run, so a reader sees a single run
 * covering all the text.
 */
#include "ui/accessible_boxes.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

namespace ui {

namespace {

// The whole text as one run of attributes (the boxes have one format).
QString one_run(int length, int* start, int* end) {
    *start = 0;
    *end = length;
    // The run always spans the whole text: for "光明诊所", length 4 gives start 0 and end 4, so all
    // four characters are read. The empty string means no attributes.
    return {};
}

// ---- the one-line box ----

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    QLineEdit* box() const { return static_cast<QLineEdit*>(object()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Each cast hands out this object as the requested interface, so text and editing queries
        // reach the overrides below. Any other type goes to the base class.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        QString out;
        // Only Value uses the shown text. An empty result, as in a NoEcho box, falls back to the
        // base text, and a Description with nothing else falls back to the placeholder.
        if (kind == QAccessible::Value) out = shown_text();
        if (out.isEmpty()) out = QAccessibleWidget::text(kind);
        if (out.isEmpty() && kind == QAccessible::Description) out = box()->placeholderText();
        return out;
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // validate() may rewrite its argument, so it works on a copy. Only an Acceptable result is
        // set. Intermediate or Invalid values are dropped without notice, and a box without a
        // validator takes any text.
        QString candidate = text;
        int position = 0;
        if (const QValidator* validator = box()->validator();
            validator && validator->validate(candidate, position) != QValidator::Acceptable)
            return;
        box()->setText(candidate);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // editable and readOnly always hold opposite values. Every echo mode except Normal counts
        // as a password box.
        state.editable = !box()->isReadOnly();
        state.readOnly = box()->isReadOnly();
        state.passwordEdit = box()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // ---- text ----
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // There is at most one selection, index 0. Its end is the start plus the selected length:
        // start 2 with "诊所" selected gives end 4.
        if (index != 0 || !box()->hasSelectedText()) return;
        *start = box()->selectionStart();
        *end = *start + static_cast<int>(box()->selectedText().size());
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // QLineEdit takes a start and a length, so the end is turned into a length.
        if (index == 0) box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        // A password box returns no characters, and an inverted range returns nothing.
        if (start > end || box()->echoMode() != QLineEdit::Normal) return {};
        return box()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    // Measured from the start of the text area, as the box shows a text that
    // fits; enough for a magnifier to follow the caret.
    QRect characterRect(int offset) const override {
        const QString all = box()->text();
        // An offset outside the text, or any box that hides its text, has no rectangle.
        if (offset < 0 || offset >= all.size() || box()->echoMode() != QLineEdit::Normal) return {};
        const QFontMetrics metrics(box()->font());
        const QRect area = box()->contentsRect().marginsRemoved(box()->textMargins());
        // The x is the left of the text area plus the width of the text before the offset. For
        // offset 2 that is the width of the first two characters, and the height is one line of
        // the font.
        QRect rect(area.left() + metrics.horizontalAdvance(all.left(offset)), area.top(),
                   metrics.horizontalAdvance(all.mid(offset, 1)), metrics.height());
        rect.moveTo(box()->mapToGlobal(rect.topLeft()));
        return rect;
    }
    // The screen point is mapped into the box before asking for the caret position there.
    int offsetAtPoint(const QPoint& point) const override { return box()->cursorPositionAt(box()->mapFromGlobal(point)); }
    void scrollToSubstring(int start, int end) override {
        // Moving the caret to the end and then to the start scrolls the range into view as far as
        // it fits, and leaves the caret at the start.
        box()->setCursorPosition(end);
        box()->setCursorPosition(start);
    }
    QString attributes(int, int* start, int* end) const override { return one_run(characterCount(), start, end); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        // hidden() answers with the range -1 to -1, so nothing around an offset is told in a
        // password box.
        if (hidden(start, end)) return {};
        return QAccessibleTextInterface::textBeforeOffset(at(offset), type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        if (hidden(start, end)) return {};
        return QAccessibleTextInterface::textAfterOffset(at(offset), type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        if (hidden(start, end)) return {};
        return QAccessibleTextInterface::textAtOffset(at(offset), type, start, end);
    }

    // ---- editable text ----
    void deleteText(int start, int end) override { box()->setText(box()->text().remove(start, end - start)); }
    // Each edit rebuilds the full text and sets it through setText.
    void insertText(int offset, const QString& text) override { box()->setText(box()->text().insert(offset, text)); }
    void replaceText(int start, int end, const QString& text) override {
        box()->setText(box()->text().replace(start, end - start, text));
    }

private:
    // What the box shows: its text, or one star a character in a password box.
    QString shown_text() const {
        switch (box()->echoMode()) {
        case QLineEdit::Normal: return box()->text();
        case QLineEdit::NoEcho: return {};
        // Password and PasswordEchoOnEdit show one star for each character: a six-character text
        // gives "******".
        default: return QString(box()->text().size(), QLatin1Char('*'));
        }
    }
    // A password box tells no part of its text.
    bool hidden(int* start, int* end) const {
        if (box()->echoMode() == QLineEdit::Normal) return false;
        *start = *end = -1;
        return true;
    }
    int at(int offset) const { return offset == -2 ? cursorPosition() : offset; }
};

// ---- the drop-down list ----

class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }

    // An editable list is read through its editor, its second child.
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only a non-editable list acts as a text itself. An editable one leaves text queries to
        // the base class and to its editor child.
        if (type == QAccessible::TextInterface && !combo()->isEditable())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Children: the pop-up list, and the editor of an editable list.
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        // The view is always child 0, and the editor is child 1 only while the list is editable.
        // Any other index gives null.
        if (index == 0) return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable()) return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) return -1;
        if (child->object() == combo()->view()) return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Only the editor can be hit. The global point is mapped into the editor's own coordinates
        // before testing.
        if (combo()->isEditable() && combo()->lineEdit()->rect().contains(combo()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    // Its name is its value; the label that labels it names it for the
    // screen reader.
    QString text(QAccessible::Text kind) const override {
        QString out;
        // Name and Value both give the current text. An empty list falls back to the base class's
        // text.
        if (kind == QAccessible::Name || kind == QAccessible::Value) out = current_text();
        if (out.isEmpty()) out = QAccessibleWidget::text(kind);
        return out;
    }

    // The show-menu action comes first, ahead of the base actions.
    QStringList actionNames() const override { return QStringList{showMenuAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action != showMenuAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // The action toggles the list: it closes the pop-up when the view is visible and opens it
        // otherwise.
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

    // ---- its value as a read-only text ----
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    // The value is read-only with no selection. The caret stays at 0 and characters have no
    // rectangles.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        if (start > end) return {};
        return current_text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(current_text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override { return one_run(characterCount(), start, end); }

private:
    // An editable list reads its editor, so typed text not yet in the list is included.
    QString current_text() const { return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText(); }
};

}  // namespace

QAccessibleInterface* accessible_box(const QString& class_name, QObject* object) {
    // The name comparison also covers boxes derived from QLineEdit, as long as Qt passes QLineEdit
    // as the class name.
    if (class_name == QLatin1String("QLineEdit")) {
        auto* box = qobject_cast<QLineEdit*>(object);
        // A spin box reads its own box.
        if (box == nullptr || box->objectName() == QLatin1String("qt_spinbox_lineedit")) return nullptr;
        return new LineEditAccessible(box);
    }
    if (class_name == QLatin1String("QComboBox")) {
        // A failed cast returns null, like any other class.
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new ComboBoxAccessible(combo);
    }
    return nullptr;
}

}  // namespace ui
