#pragma once
// 窗口_数据概览 (caption "mervo病例系统数据概览"): the clinic's information from
// the settings file and the counts of patients (all, male, female) and of
// case records. The main window's menu item 数据概览 opens it modally.
#include <optional>
#include <string>

#include "common/result.h"
#include <string>

#include "common/result.h"
#include "ui/window_base.h"

class QPushButton;
class QTextEdit;

namespace cases {

// Opens 窗口_数据概览 modally and returns when it is closed. Without any
// patient it shows "未添加患者，查看功能暂不可用。" and the window is not shown.
void open_data_overview_window();

// The overview text from the settings file, 数据1 and 数据2 (twelve lines,
// each ending in "\r\n"). A clinic key that is empty leaves out its own line.
// Nullopt when 数据1 holds no record; a failure when a file could not be read.
common::Result<std::optional<std::string>> data_overview_text();

class DataOverviewWindow : public ui::WindowBase {
public:
    // Runs init_data_overview.
    explicit DataOverviewWindow(QWidget* parent = nullptr);

    QTextEdit* 编辑框_内容 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;

    void init_data_overview();
    void close_data_overview();

    bool closed_by_itself() const { return closed_by_itself_; }

private:
    bool closed_by_itself_ = false;
};

}  // namespace cases
