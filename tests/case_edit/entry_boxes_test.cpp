// What the boxes of the case windows hold: a visit date that is a date, one
// line in a one-line box, and never more than its record field stores.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "common/text.h"
#include "main/cases/advanced_query_window.h"
#include "main/cases/case_view_window.h"
#include "main/cases/edit_case_window.h"
#include "main/cases/new_case_window.h"
#include "main/cases/patient_particulars_window.h"
#include "main/shell/clinic_settings.h"
#include "tests/case_edit/case_edit_fixture.h"
#include "tests/shell/typing.h"

namespace {

using caseedit::CaseEditTest;
using caseedit::CaseRow;
using caseedit::kKeyA;
using caseedit::Patient;
using caseedit::T;

namespace pf = records::patient;
namespace cf = records::case_record;

const QString kDateNotice = QStringLiteral("您的日期输入有误，日期编辑框已回到当日。");
const QString kVisitRefused = QStringLiteral("就诊日期输入有误，病例未保存。\r\n请输入正确的就诊日期，如2026年3月6日。");

// One of the three windows in which a case is entered, with what a save of it
// needs besides the visit.
struct CaseWindow {
    const char* name;
    std::unique_ptr<QWidget> window;
    ui::LineBox* date_box;
    std::function<void()> save;
};

class EntryBoxes : public CaseEditTest {
protected:
    void SetUp() override {
        CaseEditTest::SetUp();
        add_patient({});
        add_case({});
        frame::app().current_patient_key = kKeyA;
        frame::app().selected_case_record_no = 1;
    }

    std::unique_ptr<cases::NewCaseWindow> new_case() {
        auto w = std::make_unique<cases::NewCaseWindow>();
        w->init_new_case_window();
        return w;
    }
    std::unique_ptr<cases::FurtherCaseWindow> further_case() {
        services.answers.push_back(services::MsgAnswer::No);  // no import of the last case
        return std::make_unique<cases::FurtherCaseWindow>();
    }

    // The three case windows, shown, each ready to be saved but for the visit.
    std::vector<CaseWindow> case_windows() {
        std::vector<CaseWindow> windows;
        {
            auto w = new_case();
            w->编辑框_姓名->setText(QStringLiteral("王五"));
            w->编辑框_手机号->setText(QStringLiteral("13900000009"));
            auto* raw = w.get();
            windows.push_back({"窗口_新建病例", std::move(w), raw->编辑框_就诊日期, [raw] { raw->save_new_case(); }});
        }
        {
            auto w = further_case();
            w->编辑框_主诉->setPlainText(QStringLiteral("复诊"));
            auto* raw = w.get();
            windows.push_back(
                {"窗口_增加病例记录", std::move(w), raw->编辑框_就诊日期, [raw] { raw->save_case_record(); }});
        }
        {
            auto w = std::make_unique<cases::EditCaseWindow>();
            auto* raw = w.get();
            windows.push_back({"窗口_编辑病例", std::move(w), raw->编辑框_就诊日期, [raw] { raw->save_edited_case(); }});
        }
        for (auto& w : windows) w.window->show();
        return windows;
    }
};

TEST_F(EntryBoxes, AVisitDateBoxTakesADateOnlyAndNoSaveStoresAVisitThatIsNoDate) {
    for (auto& w : case_windows()) {
        SCOPED_TRACE(w.name);
        // The time typed into the date box is cut at eleven characters and
        // refused when the box is left.
        w.date_box->setFocus();
        w.date_box->clear();
        services.boxes.clear();
        shelltest::type_text(w.date_box, QStringLiteral("2025年3月6日9时5分"));
        EXPECT_EQ(w.date_box->text(), QStringLiteral("2025年3月6日9时"));
        lose_focus(w.date_box);
        EXPECT_EQ(w.date_box->text(), QStringLiteral("2026年3月6日"));
        EXPECT_EQ(services.box_texts(), QStringList{kDateNotice});
        EXPECT_EQ(w.window->focusWidget(), w.date_box);

        // A save whose date box holds no date (the box not left before) is
        // refused: the focus goes to the date box and nothing is stored.
        for (const char* text : {"2026年3月6日9时", "2026年3月6", "２０２６年３月６日", "", "100年1月1日"}) {
            SCOPED_TRACE(text);
            const auto before = std::make_pair(patient_record(1), case_record(1));
            const int patients_before = patients()->record_count().value(), cases_before = cases()->record_count().value();
            cases::set_box_text(w.date_box, QString::fromUtf8(text));
            services.boxes.clear();
            w.save();
            ASSERT_EQ(services.box_texts(), QStringList{kVisitRefused});
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("错误"));
            EXPECT_EQ(w.window->focusWidget(), w.date_box);
            EXPECT_TRUE(w.window->isVisible());
            EXPECT_EQ(patients()->record_count().value(), patients_before);
            EXPECT_EQ(cases()->record_count().value(), cases_before);
            EXPECT_EQ(std::make_pair(patient_record(1), case_record(1)), before);
        }
        EXPECT_EQ(backups, 0);
    }
}

TEST_F(EntryBoxes, EveryOneLineBoxTakesNoLineBreakFromEnterOrAPaste) {
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(new_case());
    windows.push_back(further_case());
    windows.push_back(std::make_unique<cases::EditCaseWindow>());
    windows.push_back(std::make_unique<cases::PatientParticularsWindow>());
    windows.push_back(std::make_unique<cases::CaseViewWindow>());
    auto query = std::make_unique<cases::AdvancedQueryWindow>();
    query->组合框_查询日期->setCurrentIndex(static_cast<int>(cases::QueryPeriod::Custom));  // date boxes on
    windows.push_back(std::move(query));
    windows.push_back(std::make_unique<shell::ClinicInfoWindow>());
    services.boxes.clear();  // the further-record window's import question
    int boxes = 0;
    for (auto& window : windows) {
        window->show();
        for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
            const QString name =
                box->objectName().isEmpty() ? box->parentWidget()->objectName() : box->objectName();
            SCOPED_TRACE((window->objectName() + QLatin1Char('/') + name).toStdString());
            ++boxes;
            EXPECT_NE(dynamic_cast<ui::LineBox*>(box), nullptr);
            const QString shown = box->text();
            box->setFocus();
            box->clear();
            QTest::keyClicks(box, "12");
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Enter, Qt::ShiftModifier);
            QTest::keyClicks(box, "34");
            QApplication::clipboard()->setText(QStringLiteral("5\r\n6\n"));
            box->paste();
            EXPECT_EQ(box->text(), QStringLiteral("123456"));
            EXPECT_TRUE(window->isVisible());
            box->setText(shown);  // a date box is left with a date
        }
    }
    // 新建病例 8 (姓名, 民族, 手机号, 身份证号, 家庭住址, 职业, 诊疗号, 就诊日期),
    // 增加病例记录 2, 编辑病例 2, 修改患者基本信息 6, 病例查看 1, 病例高级查询 3,
    // 诊所信息配置 5.
    EXPECT_EQ(boxes, 8 + 2 + 2 + 6 + 1 + 3 + 5);
    EXPECT_EQ(services.box_texts(), QStringList());

    // The main window's search box: a pasted search text comes in as one line
    // (Enter there searches).
    main_window->编辑框_搜索->clear();
    QApplication::clipboard()->setText(QStringLiteral("138\r\n0000"));
    main_window->编辑框_搜索->paste();
    EXPECT_EQ(main_window->编辑框_搜索->text(), QStringLiteral("1380000"));
}

TEST_F(EntryBoxes, EnterOrPastedLinesInTheParticularsOfANewCaseStoreOneLineEach) {
    auto w = new_case();
    w->show();
    w->编辑框_姓名->setText(QStringLiteral("王五"));
    w->编辑框_手机号->setText(QStringLiteral("13900000009"));
    for (ui::LineBox* box : {w->编辑框_身份证号, w->编辑框_家庭住址, w->编辑框_职业, w->编辑框_诊疗号}) {
        box->setFocus();
        QTest::keyClicks(box, "AB");
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("C\r\n"));
        box->paste();
    }
    w->save_new_case();
    ASSERT_EQ(patients()->record_count().value(), 2);
    EXPECT_EQ(patient_record(2)[pf::身份证号 - 1], T("ABC"));
    EXPECT_EQ(patient_record(2)[pf::家庭住址 - 1], T("ABC"));
    EXPECT_EQ(patient_record(2)[pf::职业 - 1], T("ABC"));
    EXPECT_EQ(case_record(2)[cf::诊疗号 - 1], T("ABC"));
}

TEST_F(EntryBoxes, EveryBoxOfARecordFieldTakesNoMoreBytesThanTheFieldStores) {
    auto new_window = new_case();
    auto further_window = further_case();
    auto edit_window = std::make_unique<cases::EditCaseWindow>();
    auto particulars = std::make_unique<cases::PatientParticularsWindow>();
    struct Case {
        const char* window;
        QLineEdit* box;
        int width;  // GBK bytes
    };
    const Case table[] = {
        {"新建病例", new_window->编辑框_姓名, 20},
        {"新建病例", new_window->组合框_民族->lineEdit(), 20},
        {"新建病例", new_window->编辑框_手机号, 15},
        {"新建病例", new_window->编辑框_身份证号, 30},
        {"新建病例", new_window->编辑框_家庭住址, 200},
        {"新建病例", new_window->编辑框_职业, 50},
        {"新建病例", new_window->编辑框_诊疗号, 200},
        {"增加病例记录", further_window->编辑框_诊疗号, 200},
        {"编辑病例", edit_window->编辑框_诊疗号, 200},
        {"修改患者基本信息", particulars->编辑框_姓名, 50},
        {"修改患者基本信息", particulars->组合框_民族->lineEdit(), 20},
        {"修改患者基本信息", particulars->编辑框_手机号, 15},
        {"修改患者基本信息", particulars->编辑框_身份证号, 30},
        {"修改患者基本信息", particulars->编辑框_家庭住址, 200},
        {"修改患者基本信息", particulars->编辑框_职业, 50},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.window) + "/" +
                     (c.box->objectName().isEmpty() ? "民族" : c.box->objectName().toStdString()));
        const bool digits = c.box->objectName() == QStringLiteral("编辑框_手机号");
        c.box->clear();
        // Three characters more than fit; one byte is left for a double-byte
        // character where the width is odd.
        shelltest::type_text(c.box, digits ? QString(c.width + 3, QLatin1Char('7'))
                                           : QStringLiteral("a") + QString(c.width / 2 + 3, QChar(0x6C11)));  // 民
        const std::string shown = c.box->text().toStdString();
        EXPECT_LE(common::text_byte_length(shown), static_cast<std::size_t>(c.width));
        EXPECT_GE(common::text_byte_length(shown), static_cast<std::size_t>(c.width - 1));
        // A paste adds nothing to a full box.
        QApplication::clipboard()->setText(QStringLiteral("民族"));
        c.box->paste();
        EXPECT_EQ(c.box->text().toStdString(), shown);
    }

    // What the particulars window shows at its limits is what it stores.
    particulars->save_patient_particulars();
    const std::vector<engine::Value> stored = patient_record(1);
    EXPECT_EQ(stored[pf::姓名 - 1], engine::Value(particulars->编辑框_姓名->text().toStdString()));
    EXPECT_EQ(stored[pf::名族 - 1], engine::Value(particulars->组合框_民族->currentText().toStdString()));
    EXPECT_EQ(stored[pf::手机号 - 1], engine::Value(particulars->编辑框_手机号->text().toStdString()));
    EXPECT_EQ(stored[pf::身份证号 - 1], engine::Value(particulars->编辑框_身份证号->text().toStdString()));
    EXPECT_EQ(stored[pf::家庭住址 - 1], engine::Value(particulars->编辑框_家庭住址->text().toStdString()));
    EXPECT_EQ(stored[pf::职业 - 1], engine::Value(particulars->编辑框_职业->text().toStdString()));
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("患者基本信息修改成功！"));
}

// A number pasted into 手机号 keeps its digits, as it is written or copied;
// where nothing can be taken, a message says why. The same in every window
// with a 手机号 box.
TEST_F(EntryBoxes, APasteIntoTheMobileNumberKeepsItsDigitsOrSaysWhy) {
    auto new_window = new_case();
    auto particulars = std::make_unique<cases::PatientParticularsWindow>();
    const struct {
        QString pasted;
        QString kept;
        QString told;  // empty: nothing
    } pastes[] = {
        {"138 0013 8000", "13800138000", ""},
        {"138-0013-8000", "13800138000", ""},
        {"+86 138 0013 8000", "13800138000", ""},
        {"１３８００１３８０００", "13800138000", ""},
        {"电话", "", "手机号只能填写数字，“电话”中有数字以外的文字，未能填入。"},
        {"   ", "", "手机号只能填写数字，粘贴的内容中没有数字。"},
        {"1380013800012345678", "138001380001234", "手机号最多填写15位数字，多出的数字未能填入。"},
    };
    for (QLineEdit* box : {static_cast<QLineEdit*>(new_window->编辑框_手机号),
                           static_cast<QLineEdit*>(particulars->编辑框_手机号)}) {
        for (const auto& p : pastes) {
            SCOPED_TRACE(box->window()->objectName().toStdString() + ": " + p.pasted.toStdString());
            services.boxes.clear();
            box->clear();
            QApplication::clipboard()->setText(p.pasted);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::processEvents();
            EXPECT_EQ(box->text(), p.kept);
            EXPECT_EQ(services.box_texts(), p.told.isEmpty() ? QStringList() : QStringList{p.told});
            if (!p.told.isEmpty()) {
                ASSERT_EQ(services.boxes.size(), 1u);
                EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
            }
        }
    }
}

}  // namespace
