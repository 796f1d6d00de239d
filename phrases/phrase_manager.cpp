// The phrase manager's program entry, its program-wide values and the
// routines that work on the phrase databases as a whole.
#include "common/translation.h"
#include "phrases/phrase_manager.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "common/codepage.h"
#include "common/files.h"
#include "records/records.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace phrases {

ProgramContext& context() {
    static ProgramContext values;
    return values;
}

const QStringList& phrase_kind_captions() {
    static const QStringList captions = {
        QStringLiteral("主诉短语"),     QStringLiteral("现病史短语"), QStringLiteral("体格检查短语"),
        QStringLiteral("既往史短语"),   QStringLiteral("诊断短语"),   QStringLiteral("治疗原则短语"),
        QStringLiteral("处方短语"),     QStringLiteral("备注短语(可添加完整病例模板)"),
    };
    return captions;
}

const QStringList& body_part_captions() {
    static const QStringList captions = {
        QStringLiteral("头面部"), QStringLiteral("颈肩部"), QStringLiteral("胸背部"), QStringLiteral("腰骶部"),
        QStringLiteral("腹部"),   QStringLiteral("上肢部"), QStringLiteral("下肢部"),
    };
    return captions;
}

QString body_part_text(int body_part) {
    // 0 .. 5 name their part; 6 and every value outside the list is 下肢部.
    return body_part >= 0 && body_part <= 5 ? body_part_captions().at(body_part) : body_part_captions().at(6);
}

std::string alias_for_kind_index(int index) {
    return records::phrase_alias(index >= 0 && index <= 6 ? index + 1 : records::phrase_kind_count);
}

void open_phrase_databases() {
    const std::string password = records::database_password();
    for (int kind = 1; kind <= records::phrase_kind_count; ++kind) {
        const std::string path = context().phrase_folder + records::phrase_file_name(kind);
        const common::Status opened =
            records::open_database(path, records::phrase_alias(kind), password, records::phrase_layout());
        if (!opened) {
            // A file that another program holds is there: it is busy, not missing.
            records::show_error(opened.fault() == common::Fault::Busy
                                    ? std::string(kPhraseFileBusyMessage)
                                    : records::with_cause(records::phrase_open_failure_message(kind), opened.failure()));
            services::current().end_at_once();
        }
    }
}

void reopen_main_program() {
    for (int kind = 1; kind <= records::phrase_kind_count; ++kind) engine::databases().close(records::phrase_alias(kind));
    const QString program = QString::fromStdString(context().program_folder + "/" + kMainProgramName);
    if (!services::current().start_program(program, {})) {
        services::current().message_box(QStringLiteral("无法打开mervo病例管理系统，请手动打开。"), QStringLiteral("错误"),
                                   services::MsgIcon::Error);
    }
}

int start_phrase_manager_program(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The program ends when its window is gone (after the destroyed handler),
    // not merely when the window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::install_font_substitutions();
    common::install_chinese_translation();
    context() = ProgramContext{};
    context().code_page = common::code_page_gbk;
    context().program_folder = common::program_folder();

    auto* window = new PhraseManagerWindow;
    QObject::connect(window, &QObject::destroyed, &application, &QCoreApplication::quit);
    window->start_up_phrase_window();  // may end the program at once
    window->show();

    // Test hook for end-to-end runs: close the window by its close box once
    // the event loop runs, as the user would.
    if (!qEnvironmentVariableIsEmpty("MERVO_TEST_CLOSE_AFTER_START")) {
        QPointer<PhraseManagerWindow> guarded(window);
        QTimer::singleShot(0, window, [guarded] {
            if (guarded) guarded->close();
        });
    }

    application.exec();
    context().phrase_folder.clear();
    return 0;
}

}  // namespace phrases
