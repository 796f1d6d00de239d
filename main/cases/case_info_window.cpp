// 窗口_病例信息: one case record of one patient as text, and its copy.
#include "main/cases/case_info_window.h"

#include <QPushButton>
#include <QTextEdit>

#include "main/cases/case_common.h"
#include "main/cases/case_text.h"
#include "main/cases/case_view_window.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/main_window_port.h"
#include "ui/controls.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace cases {

// Builds the case information text from the patient database and the case database and shows it in
// a read-only box of a modal window with copy and close buttons. The constructor lays out the
// controls, wires the buttons and ends by calling init_case_info. That call reads the key and
// visit stored in frame::app(), composes the text through case_info_text and fills the box. When
// composing fails, init_case_info shows a message, sets closed_by_itself_ and closes the window
// before the constructor returns, so open_case_info_window runs the modal loop only for a window
// that stayed open.
void open_case_info_window() {
    CaseInfoWindow window;
    if (!window.closed_by_itself()) services::current().run_modal(&window);
}

// text is assigned only at the end, so on false or on a failure the caller's string keeps its old
// content. A missing case database or an unmatched visit still gives true, with the patient part
// alone.
common::Result<bool> case_info_text(const std::string& key, const common::DateTime& visit, std::string& text) {
    engine::databases().set_current(records::patients_alias);
    engine::Database* patients = engine::databases().get(records::patients_alias);
    if (patients == nullptr) return false;
    const common::Result<bool> found = find_patient_record(*patients, key);
    // A read failure and a missing patient are both passed on unchanged as the result.
    if (!found.ok() || !*found) return found;
    const common::Result<PatientData> patient = read_patient(*patients);
    if (!patient) return patient.failure();
    std::string composed = case_patient_part(*patient, clinic_short_name(), AgeCaption::CurrentAge);
    engine::databases().set_current(records::cases_alias);
    if (engine::Database* cases = engine::databases().get(records::cases_alias)) {
        const common::Result<bool> case_found = find_case_record(*cases, key, visit);
        if (!case_found.ok()) return case_found.failure();
        if (*case_found) {
            const common::Result<CaseData> record = read_case(*cases);
            if (!record) return record.failure();
            composed += case_block(*record, BlockEnd::AfterPhysician);
        }
    }
    text = std::move(composed);
    return true;
}

// init_case_info runs last, after the box and buttons exist, because it writes into 编辑框_内容 and may
// close the window.
CaseInfoWindow::CaseInfoWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_病例信息"), parent) {
    setWindowTitle(QStringLiteral("病例信息"));
    setGeometry(50, 50, 1429, 727);

    编辑框_内容 = make_rich_edit_box(this, "编辑框_内容");
    编辑框_内容->setGeometry(8, 8, 1408, 584);
    prepare_read_only_text_box(编辑框_内容);
    编辑框_内容->setAccessibleName(QStringLiteral("病例信息"));
    按钮_复制病例信息 = ui::make_button(this, "按钮_复制病例信息", QStringLiteral("复制病例"), 24, 600, 192, 72);
    按钮_关闭 = ui::make_button(this, "按钮_关闭", QStringLiteral("关闭"), 1216, 600, 192, 72);
    setTabOrder(编辑框_内容, 按钮_复制病例信息);
    setTabOrder(按钮_复制病例信息, 按钮_关闭);
    ui::name_controls_from_captions(this);

    connect(按钮_复制病例信息, &QPushButton::clicked, this, [this] { copy_case_info_text(); });
    connect(按钮_关闭, &QPushButton::clicked, this, [this] { close_case_info(); });

    init_case_info();
}

void CaseInfoWindow::init_case_info() {
    auto& app = frame::app();
    // The format is kept in the shared app context and applied to the box before any text is set.
    app.case_info_text_format = case_text_format();
    apply_default_char_format(编辑框_内容, app.case_info_text_format);
    std::string text;
    const common::Result<bool> composed = case_info_text(app.current_patient_key, app.selected_visit_time, text);
    if (!composed.ok() || !*composed) {
        // A file that could not be read is not a missing patient: each says so.
        if (!composed.ok())
            records::show_error(records::read_failure_message(composed.failure()), this);
        else
            services::current().message_box(QStringLiteral("未找到个人数据！"), QStringLiteral("错误"),
                                            services::MsgIcon::Error, services::MsgButtons::Ok, this);
        // The flag lets open_case_info_window skip run_modal for a window that was already closed
        // inside its own constructor.
        closed_by_itself_ = true;
        close_now();
        return;
    }
    set_box_text(编辑框_内容, QString::fromStdString(text));
}

// Copies the text as it is read back from the box at the moment of the click.
void CaseInfoWindow::copy_case_info_text() { frame::copy_text_to_clipboard(box_text(编辑框_内容)); }

void CaseInfoWindow::close_case_info() { close_now(); }

}  // namespace cases
