#pragma once
// Ombrel, the quick-phrase manager: the one writer of the eight phrase
// databases (数据4 .. 数据11). Its only window, 窗口_快捷短语设置, lists the
// phrases of one kind with their body parts, adds a phrase, deletes the
// selected one and clears a whole kind.
//
// The program opens the eight files itself with the database password and
// never creates one. Its button 关闭 ends it at once; closing the window by the
// title-bar close box closes the phrase databases and starts the main program
// again from the program folder.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "ui/window_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace phrases {

// The program-wide values of the phrase manager.
struct ProgramContext {
    int code_page = 0;           // 936 once the program runs
    std::string program_folder;  // the folder of the running executable, no trailing "/"
    std::string phrase_folder;   // program_folder + "/快捷短语/"
};
ProgramContext& context();

// The guard name of the phrase manager (the main program uses another one,
// so both can run side by side).
inline constexpr const char* kGuardName = "mervo病例管理系统辅助程序-Korvath荣誉开发-作者：Dovik。";
// What the manager says when a phrase file is held by another program (or
// cannot be read): no kind is taken for empty or missing then.
inline constexpr const char* kPhraseFileBusyMessage = "无法读取短语数据库，可能正被其他程序使用，请稍后再试。";
// The main program's file name in the program folder.
inline constexpr const char* kMainProgramName = "mervo病例管理系统";

// The phrase kinds as the kind list shows them, index 0 .. 7 (数据4 .. 数据11).
const QStringList& phrase_kind_captions();
// The body parts, index 0 .. 6 = the stored 部位 code.
const QStringList& body_part_captions();
// The list text of a stored 部位: 0 .. 5 their body part, any other value 下肢部.
QString body_part_text(int body_part);
// The alias that a selection of the kind list makes current: 0 .. 6 数据4 ..
// 数据10, any other index 数据11.
std::string alias_for_kind_index(int index);

// The program entry: runs the window until it is gone; returns 0.
int start_phrase_manager_program(int argc, char* argv[]);

// Opens 数据4 .. 数据11 from the phrase folder with the database password; the
// first failure shows that kind's message with its cause (a file another
// program holds: the busy message instead) and ends the program at once (the
// files opened before stay open).
void open_phrase_databases();

// Runs when 窗口_快捷短语设置 is destroyed (closed by its title-bar close box):
// closes 数据4 .. 数据11 and starts the main program by its absolute path in
// the program folder; says so when it cannot be started.
void reopen_main_program();

// 窗口_快捷短语设置. It deletes itself when closed; its destruction runs
// reopen_main_program.
class PhraseManagerWindow : public ui::WindowBase {
public:
    explicit PhraseManagerWindow(QWidget* parent = nullptr);

    // ---- controls ----
    QLabel* 透明标签1 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    QLabel* 透明标签2 = nullptr;
    QComboBox* 组合框_短语实用 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QLabel* 透明标签3 = nullptr;
    QComboBox* 组合框_部位 = nullptr;
    QLabel* 透明标签4 = nullptr;
    QTextEdit* 编辑框_短语 = nullptr;
    QPushButton* 按钮_添加 = nullptr;
    QPushButton* 按钮_删除 = nullptr;
    QPushButton* 按钮_清空 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;
    QTreeWidget* 列表框_短语 = nullptr;

    // The steps of the start-up that tests replace: the single-instance guard
    // and the opening of the phrase databases.
    std::function<void()> run_single_instance_guard;
    std::function<void()> run_open_phrase_databases;

    // ---- handlers and shared routines ----
    // The created handler: guard, phrase folder, the phrase box's default
    // format, the databases, 数据4 current and listed. May end the program.
    void start_up_phrase_window();
    void refresh_phrase_list();
    void renumber_phrase_ids();
    void select_phrase_kind();
    void add_phrase();
    void delete_selected_phrase();
    void clear_phrase_kind();
    void end_phrase_manager();

    // What a second copy of the program asks of this one: the window comes to
    // the front, shown and restored when it was minimised.
    void activate_for_second_copy();

private:
    void build_controls();
    void guard_single_instance();
    void set_phrase_box_default_format();
};

}  // namespace phrases
