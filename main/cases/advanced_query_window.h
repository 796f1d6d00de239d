#pragma once
// 窗口_病例高级查询: the case records of all patients whose visit falls in a
// chosen period (today, yesterday, the day before yesterday, this month, last
// month, or between two dates). From the result list a case is opened for
// editing, deleted (unless it is its patient's only one), shown as text in
// 窗口_病例信息, or printed or exported with a print date.
//
// The main window opens it modally; it is built anew at every opening, works
// on 数据2 (case records) and 数据1 (patients) and leaves 数据2 current after
// a query.
#include <QString>
#include <cstdint>
#include <functional>

#include "common/datetime.h"
#include "ui/window_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeView;

namespace cases {

class CaseResultModel;

// The item index of 组合框_查询日期.
enum class QueryPeriod : int {
    Today = 0,               // 当日
    Yesterday = 1,           // 昨日
    DayBeforeYesterday = 2,  // 前日
    ThisMonth = 3,           // 本月
    LastMonth = 4,           // 上月
    Custom = 5,              // 自定义时间段: start <= visit <= end, as date-times
};

// The visits a period lists, as a closed range of date-times computed once
// per query: the calendar days and months are taken from `now`; the custom
// period takes `start` and `end` as they are (a null date-time stays null).
class PeriodRange {
public:
    PeriodRange(QueryPeriod period, const common::DateTime& now, const common::DateTime& start = {},
                const common::DateTime& end = {});
    bool contains(const common::DateTime& visit) const {
        return visit.seconds() >= first_ && visit.seconds() <= last_;
    }
    bool empty() const { return last_ < first_; }
    // The first and the last second of the period.
    common::DateTime first() const { return common::DateTime::from_seconds(first_); }
    common::DateTime last() const { return common::DateTime::from_seconds(last_); }

private:
    int64_t first_ = 0, last_ = -1;
};

// Opens 窗口_病例高级查询 modally (services::current().run_modal) and returns when
// it is closed.
void open_advanced_query_window();

// Installs the hook frame::hook::kAdvancedQuery, through which the main
// window's button and tray menu item open the window.
void install_advanced_query_window();

class AdvancedQueryWindow : public ui::WindowBase {
public:
    // Runs init_advanced_query (fills the date boxes and plays the load sound).
    explicit AdvancedQueryWindow(QWidget* parent = nullptr);
    ~AdvancedQueryWindow() override;

    // ---- controls (design rectangles) ----
    QGroupBox* 分组框1 = nullptr;
    QGroupBox* 分组框21 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QGroupBox* 分组框4 = nullptr;
    QGroupBox* 分组框5 = nullptr;
    QLabel* 透明标签1 = nullptr;
    QComboBox* 组合框_查询日期 = nullptr;
    QLabel* 透明标签2 = nullptr;
    ui::LineBox* 编辑框_开始日期 = nullptr;
    QLabel* 透明标签3 = nullptr;
    ui::LineBox* 编辑框_结束日期 = nullptr;
    QPushButton* 按钮_查询 = nullptr;
    // A list view in report mode over the rows of the last query (columns
    // 姓名, 就诊日期, 诊断, 手机号, 病历号; one row per listed case record).
    QTreeView* 列表框_病例信息 = nullptr;
    QPushButton* 按钮_打印选中病例 = nullptr;
    QLabel* 透明标签4 = nullptr;
    ui::LineBox* 编辑框_打印日期 = nullptr;
    QPushButton* 按钮_编辑选中病例 = nullptr;
    QPushButton* 按钮_删除选中病例 = nullptr;

    // The windows and the routine that this window hands a case over to, each
    // run after the program-wide values are set; tests replace them.
    std::function<void()> run_edit_case_window;     // 窗口_编辑病例, modal
    std::function<void()> run_case_info_window;     // 窗口_病例信息, modal
    std::function<void()> run_print_selected_case;  // print_or_export_selected_case

    // ---- handlers ----
    void init_advanced_query();
    void choose_query_period();
    void query_cases_by_period();
    void edit_selected_case();
    void delete_selected_case();
    void show_selected_case_info();

    QueryPeriod selected_period() const;
    // The index of the selected row of the result list, -1 when none.
    int selected_case_row() const;
    // The text of a cell of the result list.
    QString result_cell(int row, int column) const;

private:
    void build_controls();
    void connect_handlers();

    CaseResultModel* results_ = nullptr;
};

}  // namespace cases
