// 窗口_数据概览: the clinic's information and the counts of patients and cases.
#include "main/cases/data_overview_window.h"

#include <QPushButton>
#include <QTextEdit>

#include "main/cases/case_common.h"
#include "main/cases/case_view_window.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace cases {

void open_data_overview_window() {
    DataOverviewWindow window;
    // Windows that closed themselves while being built (unreadable file, or no patients) are not
    // run modally.
    if (!window.closed_by_itself()) services::current().run_modal(&window);
}

common::Result<std::optional<std::string>> data_overview_text() {
    const std::string path = frame::app().resource_folder + "mervo_setting.ini";
    // The five clinic keys are read one by one from section 诊所机构信息 of the settings file.
    std::string text = "【诊所机构信息】\r\n";
    // A key that is not set leaves out its own line only.
    for (const char* key : {"诊所名称", "诊所简称", "联系电话", "法人姓名", "机构代码"}) {
        const std::string value = engine::read_setting(path, "诊所机构信息", key);
        if (!value.empty()) text += std::string(key) + "：" + value + "\r\n";
    }

    engine::databases().set_current(records::patients_alias);
    engine::Database* patients = engine::databases().get(records::patients_alias);
    // A patients database that is not open is treated like an empty one, which leads to the "no
    // patients" message.
    if (patients == nullptr) return std::optional<std::string>();
    int count = 0;
    int male = 0;
    // Only field 性别 is requested for each record. count is incremented once for each record the
    // scan hands to the callback.
    const common::Status read = patients->scan({records::patient::性别}, [&](int, const engine::RecordView& r) {
        ++count;
        if (r.integer(records::patient::性别) == 0) ++male;
        return false;
    });
    if (!read) return read.failure();
    // Without any patient, the whole text is withheld, including the clinic lines.
    if (count == 0) return std::optional<std::string>();
    text += "【患者基本信息】\r\n";
    text += "患者人数：" + std::to_string(count) + "人。\r\n";
    text += "男性患者：" + std::to_string(male) + "人。\r\n";
    // Female is derived as count minus male, so every value of 性别 other than 0 counts as female,
    // the same rule sex_text uses. For example, 10 patients with 4 zeros gives 6 female.
    text += "女性患者：" + std::to_string(count - male) + "人。\r\n";

    engine::databases().set_current(records::cases_alias);
    engine::Database* cases = engine::databases().get(records::cases_alias);
    // A case database that is not open reports 0 cases rather than a failure.
    const common::Result<int> case_count = cases != nullptr ? cases->record_count() : common::Result<int>(0);
    if (!case_count) return case_count.failure();
    text += "【病例数据信息】\r\n";
    text += "病例总条数：" + std::to_string(*case_count) + "条。\r\n";
    return std::optional<std::string>(text);
}

DataOverviewWindow::DataOverviewWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_数据概览"), parent) {
    setWindowTitle(QStringLiteral("mervo病例系统数据概览"));
    setGeometry(50, 50, 804, 672);

    编辑框_内容 = make_rich_edit_box(this, "编辑框_内容");
    编辑框_内容->setGeometry(8, 8, 792, 536);
    prepare_read_only_text_box(编辑框_内容);
    编辑框_内容->setAccessibleName(QStringLiteral("数据概览"));
    按钮_关闭 = new QPushButton(QStringLiteral("关闭"), this);
    按钮_关闭->setObjectName(QStringLiteral("按钮_关闭"));
    按钮_关闭->setGeometry(648, 560, 136, 64);
    ui::enter_as_click(按钮_关闭);
    setTabOrder(编辑框_内容, 按钮_关闭);
    ui::name_controls_from_captions(this);
    connect(按钮_关闭, &QPushButton::clicked, this, [this] { close_data_overview(); });

    init_data_overview();
}

void DataOverviewWindow::init_data_overview() {
    apply_default_char_format(编辑框_内容, frame::app().entry_text_format);
    const common::Result<std::optional<std::string>> text = data_overview_text();
    if (!text) {
        records::show_error(records::read_failure_message(text.failure()), this);
        // Setting the flag before close_now tells open_data_overview_window not to run the window.
        closed_by_itself_ = true;
        close_now();
        return;
    }
    if (!*text) {
        services::current().message_box(QStringLiteral("未添加患者，查看功能暂不可用。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
        closed_by_itself_ = true;
        close_now();
        return;
    }
    set_box_text(编辑框_内容, QString::fromStdString(**text));
}

void DataOverviewWindow::close_data_overview() { close_now(); }

}  // namespace cases
