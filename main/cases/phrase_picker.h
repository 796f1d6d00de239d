#pragma once
// 窗口_快捷短语, the quick-phrase picker, and the phrase hooks of the case text
// boxes that open it.
//
// Protocol: a hook writes the phrase kind (1 主诉 .. 8 备注) into
// frame::app().phrase_category and opens the picker modally; the picker makes
// that kind's phrase database (数据4 .. 数据11) current, shows its phrases by
// body part and collects clicked phrases in its text box; "确定添加" writes the
// whole text of that box into frame::app().picked_phrase and closes. The hook
// then appends picked_phrase to its box's text and empties picked_phrase. The
// picker writes no control of another window. The phrase database stays the
// current database after the picker has closed.
#include <QString>

#include "ui/window_base.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace cases {

// The key that opens the picker from a hooked box (besides the right button).
enum class PhraseKey {
    Apps,   // the Apps (context-menu) key, key code 93: the new-case and further-record windows, and the edit window's 主诉 box
    Enter,  // Enter, key code 13: the edit window's 现病史 .. 处方 boxes
};

// Hooks a case text box: a right button press in the box, and a press of
// `key` without Shift, Ctrl and Alt, run open_phrase_picker_for(box, kind).
// The key is consumed (it does not reach the box). The box gets no pop-up
// menu of its own.
void attach_phrase_hooks(QTextEdit* box, int phrase_kind, PhraseKey key);

// The phrase hook: phrase_category := kind; the picker is shown modally
// (services::current().run_modal) and destroyed when it has closed; then the box's
// text := its text followed directly by picked_phrase (always at the end),
// and picked_phrase := "". Returns when all that is done.
void open_phrase_picker_for(QTextEdit* box, int phrase_kind);

// The picker's caption for a kind: "快捷短语-主诉" .. "快捷短语-处方",
// "快捷短语-备注，可添加完整病例模板"; "快捷短语" for any other number.
QString phrase_picker_caption(int phrase_kind);

// The seven body parts of the tree, in BodyPart order (0 .. 6).
const QStringList& body_part_items();

class PhrasePickerWindow : public ui::WindowBase {
public:
    // Builds the controls and runs init_phrase_picker.
    explicit PhrasePickerWindow(QWidget* parent = nullptr);

    QPlainTextEdit* 编辑框_内容 = nullptr;
    QTreeWidget* 树型框_部位 = nullptr;
    QListWidget* 列表框_短语 = nullptr;
    QPushButton* 按钮_确定 = nullptr;

    // Reads phrase_category: makes that kind's phrase database current (not
    // tested), sets the caption, lists (nothing: no body part is selected
    // yet) and scales the window.
    void init_phrase_picker();
    // The phrases of the selected body part in record order; nothing happens
    // when no body part is selected.
    void list_phrases_of_body_part();
    // Appends the caption of the selected row to 编辑框_内容 and plays
    // resource_folder + "音效/添加成功.WAV"; with no row selected, or an empty
    // phrase, nothing is added and no sound plays.
    void add_selected_phrase();
    // picked_phrase := the whole text of 编辑框_内容; closes the window.
    void confirm_picked_phrase();

    // The kind that the picker shows (phrase_category when it was created).
    int phrase_kind() const { return kind_; }

private:
    void build_controls();
    int kind_ = 0;
};

}  // namespace cases
