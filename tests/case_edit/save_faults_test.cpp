// The four windows that save a case or a patient, against real faults of the
// files they write: a full disk, a folder this user may not write, and a file
// another program holds. Each save says the window's own message with the
// cause, stores nothing, leaves the window open with what was typed and the
// program running; once the fault is gone, the same save goes through.
// And a patient file that cannot be read at all (another program holds all of
// it) is never taken for one without the patient: nothing is stored twice,
// nothing is deleted, and the message names the file that could not be read.
#include <sys/stat.h>

#include <QTextEdit>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "main/cases/case_view_window.h"
#include "main/cases/edit_case_window.h"
#include "main/cases/further_case_window.h"
#include "main/cases/new_case_window.h"
#include "main/cases/patient_particulars_window.h"
#include "main/shell/physicians.h"
#include "tests/case_edit/case_edit_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/small_disk.h"
#include "tests/support/unprivileged.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using caseedit::kKeyA;
using services::MsgAnswer;
using testing_support::LockHolder;

const QString kKept = QStringLiteral("\r\n本次输入的内容未保存，仍保留在窗口中，可稍后重试。");

// The patient and case files in a folder of their own on a small disk, so
// that a fault can reach them; another program waits only a moment.
class FaultyFiles : public caseedit::CaseEditTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CaseEditTest::SetUp());
        if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
        engine::set_busy_timeout(std::chrono::milliseconds(200));
        data = disk.path() + "/病例数据";
        ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
        for (const auto& [alias, name, layout] :
             {std::tuple{"数据1", "/个人信息.edb", &records::patient_layout},
              std::tuple{"数据2", "/病例信息.edb", &records::case_record_layout}}) {
            engine::databases().close(alias);
            ASSERT_TRUE(engine::Database::create(data + name, layout()));
            ASSERT_TRUE(engine::databases().open(data + name, alias, "pw"));
        }
        add_patient({});
        add_case({});
        // The folder and the files belong to the user the read-only fault
        // runs as: a folder that user may not write, not files it may not open.
        for (const std::string& path : {data, patients_file(), cases_file()})
            ASSERT_TRUE(testing_support::give_to_unprivileged_user(path));
    }
    void TearDown() override {
        engine::set_busy_timeout(std::chrono::seconds(10));
        CaseEditTest::TearDown();
    }
    std::string patients_file() const { return data + "/个人信息.edb"; }
    std::string cases_file() const { return data + "/病例信息.edb"; }
    // Every record of both files.
    std::vector<std::vector<engine::Value>> stored() {
        std::vector<std::vector<engine::Value>> all;
        for (engine::Database* db : {patients(), cases()})
            for (int n = 1; n <= db->record_count().value(); ++n) all.push_back(record_of(db, n));
        return all;
    }

    testing_support::SmallDisk disk{4 << 20};
    std::string data;
};

// A fault of the files, made and taken away again.
enum class Fault { DiskFull, ReadOnly, Busy };

class SaveFaults : public FaultyFiles {
protected:
    void make(Fault fault, const std::string& written_file) {
        switch (fault) {
            case Fault::DiskFull:
                ASSERT_TRUE(disk.fill());
                break;
            case Fault::ReadOnly:
                ASSERT_EQ(::chmod(data.c_str(), 0555), 0);
                as_user.emplace();
                break;
            case Fault::Busy:
                holder = std::make_unique<LockHolder>(written_file, LockHolder::Lock::Writing);
                ASSERT_TRUE(holder->held());
                break;
        }
    }
    void take_away() {
        as_user.reset();
        ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
        disk.free_up();
        holder.reset();
    }
    static common::Fault cause_of(Fault fault) {
        switch (fault) {
            case Fault::DiskFull: return common::Fault::DiskFull;
            case Fault::ReadOnly: return common::Fault::ReadOnly;
            case Fault::Busy: break;
        }
        return common::Fault::Busy;
    }

    std::optional<testing_support::FilesAsUnprivilegedUser> as_user;
    std::unique_ptr<LockHolder> holder;
};

// One of the four windows, opened over the patient on file, with something
// typed in it.
struct SaveWindow {
    const char* name;
    const char* message;  // what its failed save says first
    const char* saved;    // what its save says when it goes through
    bool writes_patients;  // else the case file
    std::function<std::unique_ptr<QWidget>(caseedit::CaseEditTest&)> open;
    std::function<void(QWidget*)> save;
    std::function<QString(QWidget*)> typed;  // what was typed, as the window shows it
};

const std::vector<SaveWindow>& save_windows() {
    static const std::vector<SaveWindow> windows = {
        {"新建病例", "个人信息数据库添加失败。", "患者病例添加成功！", true,
         [](caseedit::CaseEditTest&) -> std::unique_ptr<QWidget> {
             static int patient = 0;  // a new one every time: no question whether it is on file
             auto w = std::make_unique<cases::NewCaseWindow>();
             w->show();
             w->init_new_case_window();
             w->编辑框_姓名->setText(QStringLiteral("王五") + QString::number(++patient));
             w->编辑框_手机号->setText(QStringLiteral("13900000009"));
             cases::set_box_text(w->编辑框_主诉, QStringLiteral("头痛三天"));
             return w;
         },
         [](QWidget* w) { static_cast<cases::NewCaseWindow*>(w)->save_new_case(); },
         [](QWidget* w) {
             auto* n = static_cast<cases::NewCaseWindow*>(w);
             return n->编辑框_姓名->text() + n->编辑框_手机号->text() + cases::box_text(n->编辑框_主诉);
         }},
        {"增加病例记录", "病例数据添加失败！", "患者病例添加成功！", false,
         [](caseedit::CaseEditTest&) -> std::unique_ptr<QWidget> {
             frame::app().current_patient_key = kKeyA;
             auto w = std::make_unique<cases::FurtherCaseWindow>();
             w->show();
             cases::set_box_text(w->编辑框_主诉, QStringLiteral("复诊，头痛减轻"));
             return w;
         },
         [](QWidget* w) { static_cast<cases::FurtherCaseWindow*>(w)->save_case_record(); },
         [](QWidget* w) { return cases::box_text(static_cast<cases::FurtherCaseWindow*>(w)->编辑框_主诉); }},
        {"编辑病例", "编辑失败。", "编辑成功！", false,
         [](caseedit::CaseEditTest&) -> std::unique_ptr<QWidget> {
             frame::app().current_patient_key = kKeyA;
             frame::app().selected_case_record_no = 1;
             static int edit = 0;  // another text every time, so that a save changes the record
             auto w = std::make_unique<cases::EditCaseWindow>();
             w->show();
             cases::set_box_text(w->编辑框_主诉, QStringLiteral("改过的主诉") + QString::number(++edit));
             return w;
         },
         [](QWidget* w) { static_cast<cases::EditCaseWindow*>(w)->save_edited_case(); },
         [](QWidget* w) { return cases::box_text(static_cast<cases::EditCaseWindow*>(w)->编辑框_主诉); }},
        {"修改患者基本信息", "修改患者基本信息失败。错误点：窗口_修改患者基本信息，修改过程。", "患者基本信息修改成功！", true,
         [](caseedit::CaseEditTest&) -> std::unique_ptr<QWidget> {
             frame::app().current_patient_key = kKeyA;
             static int edit = 0;  // another name every time, so that a save changes the record
             auto w = std::make_unique<cases::PatientParticularsWindow>();
             w->show();
             cases::set_box_text(w->编辑框_姓名, QStringLiteral("张三") + QString::number(++edit));
             return w;
         },
         [](QWidget* w) { static_cast<cases::PatientParticularsWindow*>(w)->save_patient_particulars(); },
         [](QWidget* w) { return cases::box_text(static_cast<cases::PatientParticularsWindow*>(w)->编辑框_姓名); }},
    };
    return windows;
}

TEST_F(SaveFaults, EachSaveWindowKeepsWhatWasTypedAndSaysWhy) {
    for (const SaveWindow& window : save_windows()) {
        for (Fault fault : {Fault::DiskFull, Fault::ReadOnly, Fault::Busy}) {
            SCOPED_TRACE(std::string(window.name) + " / " + common::fault_text(cause_of(fault)));
            services.answers = {MsgAnswer::No};  // no import of the last case
            std::unique_ptr<QWidget> w = window.open(*this);
            const QString typed = window.typed(w.get());
            const auto before = stored();
            services.boxes.clear();
            ASSERT_NO_FATAL_FAILURE(make(fault, window.writes_patients ? patients_file() : cases_file()));
            services.answers = {MsgAnswer::No};  // a new patient, also when one of that name was saved before
            window.save(w.get());
            ASSERT_NO_FATAL_FAILURE(take_away());

            EXPECT_FALSE(services.ended);
            ASSERT_EQ(services.boxes.size(), 1u) << services.box_texts().join(" | ").toStdString();
            EXPECT_EQ(services.boxes[0].text, QString::fromUtf8(window.message) + QStringLiteral("\r\n") +
                                                  QString::fromStdString(common::fault_text(cause_of(fault))) + kKept);
            EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(window.typed(w.get()), typed);
            EXPECT_EQ(stored(), before);

            // The fault gone, the same save goes through.
            services.boxes.clear();
            services.answers = {MsgAnswer::No};
            window.save(w.get());
            EXPECT_EQ(services.box_texts().value(0), QString::fromUtf8(window.saved));
            EXPECT_NE(stored(), before);
            EXPECT_FALSE(w->isVisible());
        }
    }
}

// A patient file that another program holds whole cannot be read: the new
// case adds no second copy of a patient, the physician's 工号 check lets no
// duplicate through, the case view does not open as if the patient were
// gone, the list stays as it was, a deletion deletes nothing, and each says
// which file could not be read, and why.
class UnreadablePatients : public FaultyFiles {};

TEST_F(UnreadablePatients, IsNeverTakenForNoMatch) {
    const std::string busy = "数据库读取失败。\r\n" + common::fault_text(common::Fault::Busy);
    {
        SCOPED_TRACE("新建病例 of the patient on file");
        auto w = save_windows()[0].open(*this);
        auto* window = static_cast<cases::NewCaseWindow*>(w.get());
        window->编辑框_姓名->setText(QStringLiteral("张三"));
        window->编辑框_手机号->setText(QStringLiteral("13800000001"));
        const auto before = stored();
        services.boxes.clear();
        LockHolder holder(patients_file(), LockHolder::Lock::All);
        ASSERT_TRUE(holder.held());
        window->save_new_case();
        holder.release();
        EXPECT_EQ(services.box_texts(), QStringList{QString::fromStdString("个人信息" + busy) + kKept});
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(services.ended);
    }
    {
        SCOPED_TRACE("医师管理: a 工号 on file");
        engine::databases().close("数据3");
        const std::string physician_file = data + "/医师信息.edb";
        ASSERT_TRUE(engine::Database::create(physician_file, records::physician_layout()));
        ASSERT_TRUE(engine::databases().open(physician_file, "数据3", "pw"));
        add_physician("王医生");  // 工号 01
        shell::PhysicianWindow window;
        window.编辑框_姓名->setText(QStringLiteral("李医生"));
        window.编辑框_手机号->setText(QStringLiteral("137"));
        window.编辑框_工号->setText(QStringLiteral("01"));
        services.boxes.clear();
        LockHolder holder(physician_file, LockHolder::Lock::All);
        ASSERT_TRUE(holder.held());
        window.add_physician();
        holder.release();
        EXPECT_EQ(services.box_texts(), QStringList{QString::fromStdString("医师信息" + busy)});
        EXPECT_EQ(physicians()->record_count().value(), 1);  // 李医生 not added
        EXPECT_FALSE(services.ended);
    }
    {
        SCOPED_TRACE("病例查看 and 刷新");
        frame::app().current_patient_key = kKeyA;
        main_window->reload_patient_list();
        ASSERT_EQ(rows(), 1);
        services.boxes.clear();
        LockHolder holder(patients_file(), LockHolder::Lock::All);
        ASSERT_TRUE(holder.held());
        cases::CaseViewWindow view;
        main_window->reload_patient_list();
        holder.release();
        // The view does not open without its patient; the list stays as it was.
        EXPECT_TRUE(view.closed_by_itself());
        EXPECT_EQ(services.box_texts(), (QStringList{QString::fromStdString("个人信息" + busy),
                                                     QString::fromStdString("个人信息" + busy)}));
        EXPECT_EQ(rows(), 1);
        EXPECT_FALSE(services.ended);
    }
    {
        SCOPED_TRACE("删除患者");
        reload_and_select(0);
        const auto before = stored();
        services.boxes.clear();
        LockHolder holder(patients_file(), LockHolder::Lock::All);
        ASSERT_TRUE(holder.held());
        main_window->delete_patient();
        holder.release();
        EXPECT_EQ(services.box_texts(), QStringList{QString::fromStdString("个人信息" + busy)});
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(services.ended);
    }
}

}  // namespace
