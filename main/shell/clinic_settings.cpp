// 窗口_诊所信息配置: clinic name, short name, telephone, organisation code and
// legal representative in section 诊所机构信息 of the settings file.
#include "main/shell/clinic_settings.h"

#include <memory>

#include "main/frame/app_context.h"
#include "main/frame/char_format.h"
#include "main/shell/settings_messages.h"
#include "ui/controls.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace shell {

namespace {

// The section that both load_clinic_info and save_clinic_info use, so the five keys are always
// read from and written to the same place in the settings file.
constexpr const char* kSection = "诊所机构信息";

}  // namespace

ClinicInfoWindow::ClinicInfoWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_诊所信息配置"), parent) {
    setWindowTitle(QStringLiteral("诊所信息配置"));
    resize(953, 591);

    // Each Row holds references to the window's own member pointers, so the loop below fills the
    // fields directly. It pairs a label, a group box and an input box with their object names and
    // the character limit handed to the box.
    struct Row {
        QLabel*& label;
        const char* label_name;
        const char* caption;
        QGroupBox*& group;
        const char* group_name;
        const char* group_title;
        ui::LineBox*& box;
        const char* box_name;
        int max_chars;
    };
    // Character limits per box: name 50, short name 20, and telephone, organisation code and legal
    // representative 15 each.
    const Row rows[] = {
        {透明标签1, "透明标签1", "诊所名称：", 分组框1, "分组框1", "诊所名称", 编辑框_诊所名称, "编辑框_诊所名称", 50},
        {透明标签2, "透明标签2", "诊所简称：", 分组框2, "分组框2", "诊所简称", 编辑框_诊所简称, "编辑框_诊所简称", 20},
        {透明标签3, "透明标签3", "联系电话：", 分组框3, "分组框3", "联系电话", 编辑框_联系电话, "编辑框_联系电话", 15},
        {透明标签4, "透明标签4", "机构代码：", 分组框4, "分组框4", "机构代码", 编辑框_机构代码, "编辑框_机构代码", 15},
        {透明标签5, "透明标签5", "法人姓名：", 分组框5, "分组框5", "法人姓名", 编辑框_法人姓名, "编辑框_法人姓名", 15},
    };
    // Rows are 88 pixels apart. y takes 48, 136, 224, 312 and 400, so the last box ends at 464,
    // above the buttons at 480.
    int y = 48;
    // Chains the tab order. The first box has no predecessor, so its setTabOrder is skipped, and
    // after the loop previous is the legal-representative box that leads to 确定.
    QWidget* previous = nullptr;
    for (const Row& row : rows) {
        row.label = ui::make_label(this, row.label_name, QString::fromUtf8(row.caption), 48, y, 200, 64);
        // The group box is made before its input at the same corner, and its title becomes the
        // input's accessible description two lines below.
        row.group = ui::make_group_behind(this, row.group_name, QString::fromUtf8(row.group_title), 256, y);
        row.box = ui::named(new ui::LineBox(0, this, row.max_chars), row.box_name);
        row.box->setGeometry(256, y, 640, 64);
        row.label->setBuddy(row.box);
        row.box->setAccessibleDescription(row.group->title());
        if (previous) setTabOrder(previous, row.box);
        previous = row.box;
        y += 88;
    }
    按钮_确定 = ui::make_button(this, "按钮_确定", QStringLiteral("确定"), 456, 480, 200, 72);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), 696, 480, 200, 72);
    setTabOrder(previous, 按钮_确定);
    setTabOrder(按钮_确定, 按钮_取消);

    connect(按钮_确定, &QPushButton::clicked, this, [this] { save_clinic_info(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { close_now(); });

    // Controls are named before the settings are loaded into them.
    ui::name_controls_from_captions(this);
    load_clinic_info();
}

void ClinicInfoWindow::load_clinic_info() {
    ui::LineBox* boxes[] = {编辑框_诊所名称, 编辑框_诊所简称, 编辑框_联系电话, 编辑框_机构代码, 编辑框_法人姓名};
    for (ui::LineBox* box : boxes) frame::apply_char_format(box, frame::app().entry_text_format);
    // The path is stored on the shared app context here, and save_clinic_info reads that same
    // field. Saving therefore depends on this method having run, which the constructor ensures.
    frame::app().clinic_window_ini_path = frame::app().resource_folder + "mervo_setting.ini";
    const std::string& path = frame::app().clinic_window_ini_path;
    编辑框_诊所名称->setText(QString::fromStdString(engine::read_setting(path, kSection, "诊所名称")));
    编辑框_诊所简称->setText(QString::fromStdString(engine::read_setting(path, kSection, "诊所简称")));
    编辑框_联系电话->setText(QString::fromStdString(engine::read_setting(path, kSection, "联系电话")));
    编辑框_机构代码->setText(QString::fromStdString(engine::read_setting(path, kSection, "机构代码")));
    编辑框_法人姓名->setText(QString::fromStdString(engine::read_setting(path, kSection, "法人姓名")));
}

void ClinicInfoWindow::save_clinic_info() {
    // Only the name and short name are required. Focus goes to the name box even when only the
    // short name is empty.
    if (编辑框_诊所名称->text().isEmpty() || 编辑框_诊所简称->text().isEmpty()) {
        services::current().message_box(QStringLiteral("诊所名称和简称不可为空。"), QStringLiteral("错误"),
                                   services::MsgIcon::Error, services::MsgButtons::Ok, this);
        编辑框_诊所名称->setFocus();
        return;
    }
    // One replacement of the file holding the five keys in this order. When
    // it cannot be written the user hears so and the window stays open with
    // what he typed.
    const bool written = engine::write_settings(frame::app().clinic_window_ini_path, kSection,
                       {{"诊所名称", 编辑框_诊所名称->text().toStdString()},
                        {"诊所简称", 编辑框_诊所简称->text().toStdString()},
                        {"联系电话", 编辑框_联系电话->text().toStdString()},
                        {"机构代码", 编辑框_机构代码->text().toStdString()},
                        {"法人姓名", 编辑框_法人姓名->text().toStdString()}});
    if (!written) {
        report_settings_not_saved(this);
        return;
    }
    // Sound, then message, then close: the window closes only after the user dismisses the success
    // message.
    services::current().play_sound(QString::fromStdString(frame::app().resource_folder + "音效/设置成功.WAV"));
    services::current().message_box(QStringLiteral("设置成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
    close_now();
}

void open_clinic_info_window() {
    // The window is owned here and destroyed as soon as run_modal returns.
    auto window = std::make_unique<ClinicInfoWindow>();
    services::current().run_modal(window.get());
}

}  // namespace shell
