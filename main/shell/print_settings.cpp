// 窗口_打印内容设置: the switches and titles of section 打印内容 of the settings
// file that the case report reads each time it prints.
#include "main/shell/print_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <memory>

#include "common/datetime.h"
#include "main/frame/app_context.h"
#include "main/shell/settings_messages.h"
#include "ui/controls.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace shell {

// Index i pairs check box i with settings key i: this order must match the boxes array in the
// constructor and switches(). The 处方 switch shows the caption 打印处方/处治 but stores under the key 处方.
const std::array<PrintSwitch, 12> kPrintSwitches = {{
    {"选择框_诊疗号", "打印诊疗号", "诊疗号"},
    {"选择框_主诉", "打印主诉", "主诉"},
    {"选择框_现病史", "打印现病史", "现病史"},
    {"选择框_体格检查", "打印体格检查", "体格检查"},
    {"选择框_既往史", "打印既往史", "既往史"},
    {"选择框_诊断", "打印诊断", "诊断"},
    {"选择框_治疗原则", "打印治疗原则", "治疗原则"},
    {"选择框_处方", "打印处方/处治", "处方"},
    {"选择框_医生批注", "打印医生批注", "医生批注"},
    {"选择框_备注", "打印备注", "备注"},
    {"选择框_诊疗医师", "打印诊疗医师", "诊疗医师"},
    {"选择框_就诊日期", "打印就诊日期", "就诊日期"},
}};

namespace {

// The one section that every read and write of this window uses.
constexpr const char* kSection = "打印内容";

// A drop-down list whose design holds its items: it opens on the first.
QComboBox* make_list(QWidget* parent, const char* name, const QStringList& items, int x, int y) {
    // Every list gets the same 340 x 56 size.
    auto* combo = ui::named(new QComboBox(parent), name);
    combo->setGeometry(x, y, 340, 56);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

// Selects the item whose index the text gives as an integer (empty: 0); an
// index outside the list leaves no selection.
void select_index_from_text(QComboBox* combo, const std::string& text) {
    const int index = common::int_from_text(text);
    // E.g. "1" on a two-item list selects 不显示备注标题; "5" leaves no selection (index -1), which
    // save_print_settings then writes as "1" because -1 is not 0.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

}  // namespace

PrintSettingsWindow::PrintSettingsWindow(QWidget* parent)
    : ui::WindowBase(QStringLiteral("窗口_打印内容设置"), parent) {
    setWindowTitle(QString());
    resize(1186, 678);

    透明标签1 = ui::make_label(this, "透明标签1", QStringLiteral("打印内容开关："), 40, 24, 400, 48);
    QCheckBox** boxes[] = {&选择框_诊疗号, &选择框_主诉,     &选择框_现病史, &选择框_体格检查,
                           &选择框_既往史, &选择框_诊断,     &选择框_治疗原则, &选择框_处方,
                           &选择框_医生批注, &选择框_备注,   &选择框_诊疗医师, &选择框_就诊日期};
    for (std::size_t i = 0; i < kPrintSwitches.size(); ++i) {
        auto* box = ui::named(new QCheckBox(QString::fromUtf8(kPrintSwitches[i].caption), this),
                                kPrintSwitches[i].control);
        // Three per row: i % 3 picks the column, i / 3 the row, e.g. i = 7 gives x = 40 + 380 =
        // 420 and y = 88 + 128 = 216; the twelve boxes fill four rows.
        box->setGeometry(40 + static_cast<int>(i % 3) * 380, 88 + static_cast<int>(i / 3) * 64, 360, 48);
        *boxes[i] = box;
    }

    透明标签2 = ui::make_label(this, "透明标签2", QStringLiteral("处方打印时的标题"), 40, 360, 340, 48);
    分组框1 = ui::make_group_behind(this, "分组框1", QStringLiteral("处方处置在打印的标题显示内容"), 40, 416);
    组合框_处方处治显示选择 =
        make_list(this, "组合框_处方处治显示选择",
                  {QStringLiteral("【处方】"), QStringLiteral("【处治】"), QStringLiteral("【处理手法】"),
                   QStringLiteral("【手法】")},
                  40, 416);
    // Editable, so a title beyond the four items can be typed; save reads it back with
    // currentText.
    组合框_处方处治显示选择->setEditable(true);
    // The typed title is kept as typed: no completion, no new items on Enter.
    组合框_处方处治显示选择->setCompleter(nullptr);
    组合框_处方处治显示选择->setInsertPolicy(QComboBox::NoInsert);
    // Only a default; load_print_settings replaces it with the stored title during construction.
    组合框_处方处治显示选择->setEditText(QStringLiteral("【处方】"));

    透明标签3 = ui::make_label(this, "透明标签3", QStringLiteral("是否显示备注标题"), 420, 360, 340, 48);
    分组框2 = ui::make_group_behind(this, "分组框2",
                                 QStringLiteral("备注标题是否显示，设置为不显示可直接添加病例时粘贴其他病例模板。"), 420,
                                 416);
    组合框_备注标题类型 = make_list(this, "组合框_备注标题类型",
                                   {QStringLiteral("显示备注标题"), QStringLiteral("不显示备注标题")}, 420, 416);

    透明标签4 = ui::make_label(this, "透明标签4", QStringLiteral("打印前是否编辑打印日期"), 800, 360, 360, 48);
    分组框3 = ui::make_group_behind(this, "分组框3", QStringLiteral("打印前是否编辑打印日期"), 800, 416);
    组合框_打印日期 = make_list(this, "组合框_打印日期",
                               {QStringLiteral("不编辑打印日期"), QStringLiteral("编辑打印日期")}, 800, 416);

    // Labels, combos and groups are parallel by index, as in the other windows.
    const std::pair<QLabel*, QComboBox*> buddies[] = {
        {透明标签2, 组合框_处方处治显示选择}, {透明标签3, 组合框_备注标题类型}, {透明标签4, 组合框_打印日期}};
    const QGroupBox* groups[] = {分组框1, 分组框2, 分组框3};
    for (std::size_t i = 0; i < std::size(buddies); ++i) {
        buddies[i].first->setBuddy(buddies[i].second);
        buddies[i].second->setAccessibleDescription(groups[i]->title());
    }

    按钮_确定 = ui::make_button(this, "按钮_确定", QStringLiteral("确定"), 696, 568, 200, 72);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), 936, 568, 200, 72);

    QWidget* previous = nullptr;
    // The twelve switches are chained first; previous ends on 选择框_就诊日期, which then leads into the
    // first combo.
    for (QCheckBox* box : switches()) {
        if (previous) setTabOrder(previous, box);
        previous = box;
    }
    for (QWidget* next : {static_cast<QWidget*>(组合框_处方处治显示选择), static_cast<QWidget*>(组合框_备注标题类型),
                          static_cast<QWidget*>(组合框_打印日期), static_cast<QWidget*>(按钮_确定),
                          static_cast<QWidget*>(按钮_取消)}) {
        setTabOrder(previous, next);
        previous = next;
    }

    connect(按钮_确定, &QPushButton::clicked, this, [this] { save_print_settings(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { close_now(); });

    ui::name_controls_from_captions(this);
    load_print_settings();
}

std::array<QCheckBox*, 12> PrintSettingsWindow::switches() const {
    return {选择框_诊疗号, 选择框_主诉,   选择框_现病史, 选择框_体格检查, 选择框_既往史,   选择框_诊断,
            选择框_治疗原则, 选择框_处方, 选择框_医生批注, 选择框_备注,     选择框_诊疗医师, 选择框_就诊日期};
}

void PrintSettingsWindow::load_print_settings() {
    // Sets the shared path before reading; save_print_settings writes to that same path, so it
    // depends on this load having run, as the constructor does.
    frame::app().print_settings_window_ini_path = frame::app().resource_folder + "mervo_setting.ini";
    const std::string& path = frame::app().print_settings_window_ini_path;
    const auto boxes = switches();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(engine::read_setting(path, kSection, kPrintSwitches[i].key) == "1");
    select_index_from_text(组合框_备注标题类型, engine::read_setting(path, kSection, "备注标题类型"));
    组合框_处方处治显示选择->setEditText(QString::fromStdString(engine::read_setting(path, kSection, "处方处治标题")));
    select_index_from_text(组合框_打印日期, engine::read_setting(path, kSection, "自定义打印日期"));
}

void PrintSettingsWindow::save_print_settings() {
    engine::SettingEntries entries;
    const auto boxes = switches();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        entries.emplace_back(kPrintSwitches[i].key, boxes[i]->isChecked() ? "1" : "0");
    // Index 0 writes "0"; any other index, including -1 for no selection, writes "1".
    entries.emplace_back("备注标题类型", 组合框_备注标题类型->currentIndex() == 0 ? "0" : "1");
    entries.emplace_back("自定义打印日期", 组合框_打印日期->currentIndex() == 0 ? "0" : "1");
    // For the editable combo currentText is the edit text, so a typed title is stored as typed.
    entries.emplace_back("处方处治标题", 组合框_处方处治显示选择->currentText().toStdString());
    // One replacement of the file holding the fifteen keys in this order. When
    // it cannot be written the user hears so and the window stays open with
    // his choices.
    if (!engine::write_settings(frame::app().print_settings_window_ini_path, kSection, entries)) {
        report_settings_not_saved(this);
        return;
    }
    // Sound, message and closing come only after a successful write.
    services::current().play_sound(QString::fromStdString(frame::app().resource_folder + "音效/设置成功.WAV"));
    services::current().message_box(QStringLiteral("设置成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
    close_now();
}

void open_print_settings_window() {
    // The window is destroyed when run_modal returns and the function exits.
    auto window = std::make_unique<PrintSettingsWindow>();
    services::current().run_modal(window.get());
}

}  // namespace shell
