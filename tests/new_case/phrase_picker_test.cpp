// 窗口_快捷短语 and the phrase hooks of the case text boxes.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "main/cases/case_common.h"
#include "main/cases/new_case_window.h"
#include "main/cases/phrase_picker.h"
#include "tests/new_case/new_case_fixture.h"

namespace {

using newcasetest::CaseDataTest;

// Five phrases go into 数据4, the database of kind 1, with body parts 0, 1, -1, 0 and 7. The ones
// with -1 and 7 fall outside the seven tree items and are never listed. 数据5 holds one phrase of
// another kind.
class PickerTest : public CaseDataTest {
protected:
    void SetUp() override {
        CaseDataTest::SetUp();
        add_phrase("数据4", 0, "头痛");
        add_phrase("数据4", 1, "颈痛");
        add_phrase("数据4", -1, "无部位");
        add_phrase("数据4", 0, "头晕");
        add_phrase("数据4", 7, "部位七");
        add_phrase("数据5", 0, "现病史短语");
    }

    std::unique_ptr<cases::PhrasePickerWindow> picker(int kind) {
        // The kind is set before construction, since the caption and current database follow it
        // from the start.
        frame::app().phrase_category = kind;
        auto window = std::make_unique<cases::PhrasePickerWindow>();
        window->show();
        return window;
    }
    static void choose_body_part(cases::PhrasePickerWindow& p, int part) {
        // Clears first, so exactly one body part is selected.
        p.树型框_部位->clearSelection();
        p.树型框_部位->topLevelItem(part)->setSelected(true);
    }
    static QStringList rows(const cases::PhrasePickerWindow& p) {
        QStringList texts;
        for (int i = 0; i < p.列表框_短语->count(); ++i) texts << p.列表框_短语->item(i)->text();
        return texts;
    }
    // A left click on row `row` of the list, or below the last row when -1.
    static void click_row(cases::PhrasePickerWindow& p, int row) {
        QListWidget* list = p.列表框_短语;
        // Row -1 clicks 5 px above the bottom of the viewport, which lies below the rows of a
        // short list.
        const QPoint at = row >= 0 ? list->visualItemRect(list->item(row)).center()
                                   : QPoint(10, list->viewport()->height() - 5);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QString sound() const {
        return QString::fromStdString(frame::app().resource_folder) + QStringLiteral("音效/添加成功.WAV");
    }
};

TEST_F(PickerTest, CaptionAndCurrentDatabaseFollowThePhraseKind) {
    const char* captions[] = {"快捷短语-主诉",     "快捷短语-现病史", "快捷短语-体格检查", "快捷短语-既往史",
                              "快捷短语-诊断",     "快捷短语-治疗原则", "快捷短语-处方",
                              "快捷短语-备注，可添加完整病例模板"};
    // Kinds 1 to 8 map to captions in order; the check on current() shows that opening the picker
    // makes the kind's phrase database current.
    for (int kind = 1; kind <= 8; ++kind) {
        auto p = picker(kind);
        EXPECT_EQ(p->windowTitle(), QString::fromUtf8(captions[kind - 1]));
        EXPECT_EQ(engine::databases().current(), db(records::phrase_alias(kind).c_str()));
        EXPECT_EQ(p->列表框_短语->count(), 0);  // no body part selected yet
        EXPECT_TRUE(p->树型框_部位->selectedItems().isEmpty());
        EXPECT_TRUE(p->编辑框_内容->toPlainText().isEmpty());
    }
    // Kind 0 gets the plain caption without a suffix.
    EXPECT_EQ(cases::phrase_picker_caption(0), QStringLiteral("快捷短语"));
}

TEST_F(PickerTest, TheTreeHoldsTheSevenBodyPartsInCodeOrder) {
    auto p = picker(1);
    QStringList parts;
    for (int i = 0; i < p->树型框_部位->topLevelItemCount(); ++i) parts << p->树型框_部位->topLevelItem(i)->text(0);
    EXPECT_EQ(parts, (QStringList{"头面部", "颈肩部", "胸背部", "腰骶部", "腹部", "上肢部", "下肢部"}));
}

TEST_F(PickerTest, ListsThePhrasesOfTheChosenBodyPartInRecordOrder) {
    auto p = picker(1);
    choose_body_part(*p, 0);
    // Phrases of body part 0 in the order they were added; those with part -1 and part 7 never
    // appear.
    EXPECT_EQ(rows(*p), (QStringList{"头痛", "头晕"}));
    choose_body_part(*p, 1);
    EXPECT_EQ(rows(*p), QStringList{"颈痛"});
    choose_body_part(*p, 6);
    EXPECT_TRUE(rows(*p).isEmpty());
    // Nothing selected: the list keeps its rows.
    choose_body_part(*p, 0);
    p->树型框_部位->clearSelection();
    EXPECT_EQ(rows(*p), (QStringList{"头痛", "头晕"}));
    // The picker reads its own kind's phrases even when another database is current.
    engine::databases().set_current("数据5");
    choose_body_part(*p, 0);
    EXPECT_EQ(rows(*p), (QStringList{"头痛", "头晕"}));
}

TEST_F(PickerTest, ClicksCollectPhrasesAndEveryClickPlaysTheSound) {
    auto p = picker(1);
    choose_body_part(*p, 0);
    click_row(*p, 1);
    click_row(*p, 0);
    // Each click appends the phrase with no separator, and a second click on the same row adds it
    // again.
    click_row(*p, 0);  // the same phrase twice collects it twice
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("头晕头痛头痛"));
    // Another body part replaces the rows but keeps the collected text.
    choose_body_part(*p, 1);
    click_row(*p, 0);
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("头晕头痛头痛颈痛"));
    // One sound for each of the four clicks that added text.
    EXPECT_EQ(services.sounds, QStringList(4, sound()));
}

TEST_F(PickerTest, NothingAddedPlaysNoSound) {
    add_phrase("数据4", 2, "");  // an empty phrase of 胸背部
    auto p = picker(1);
    choose_body_part(*p, 1);
    click_row(*p, 0);   // 颈痛
    // A click below the rows leaves no row selected, adds nothing and plays no sound.
    click_row(*p, -1);  // below the rows: no row stays selected
    EXPECT_TRUE(p->列表框_短语->selectedItems().isEmpty());
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("颈痛"));
    EXPECT_EQ(services.sounds, QStringList{sound()});
    QTest::keyClick(p->列表框_短语, Qt::Key_Return);  // nor does Enter without a row
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("颈痛"));
    EXPECT_EQ(services.sounds.size(), 1);
    // An empty phrase adds nothing.
    choose_body_part(*p, 2);
    // The empty phrase is listed as an empty row.
    ASSERT_EQ(rows(*p), QStringList{QString()});
    click_row(*p, 0);
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("颈痛"));
    EXPECT_EQ(services.sounds.size(), 1);
    // A right click is no click.
    choose_body_part(*p, 1);
    QTest::mouseClick(p->列表框_短语->viewport(), Qt::RightButton, {}, QPoint(10, 5));
    EXPECT_EQ(services.sounds.size(), 1);
}

TEST_F(PickerTest, KeysOfTheTreeTheListAndTheButton) {
    auto p = picker(1);
    choose_body_part(*p, 0);
    // Enter on the tree only moves focus to the list.
    QTest::keyClick(p->树型框_部位, Qt::Key_Return);
    EXPECT_EQ(p->focusWidget(), p->列表框_短语);
    EXPECT_TRUE(services.sounds.isEmpty());  // Enter on the tree picks nothing

    p->列表框_短语->item(1)->setSelected(true);
    QTest::keyClick(p->列表框_短语, Qt::Key_Return);
    // Enter adds the selected row once; Shift+Enter is ignored.
    QTest::keyClick(p->列表框_短语, Qt::Key_Return, Qt::ShiftModifier);  // not with Shift
    EXPECT_EQ(p->编辑框_内容->toPlainText(), QStringLiteral("头晕"));
    EXPECT_EQ(services.sounds.size(), 1);

    // Enter on the confirm button hands the collected text to frame::app().picked_phrase and
    // closes the picker.
    QTest::keyClick(p->按钮_确定, Qt::Key_Return);
    EXPECT_EQ(frame::app().picked_phrase, "头晕");
    EXPECT_FALSE(p->isVisible());
}

TEST_F(PickerTest, ConfirmHandsBackTheWholeTextAsEdited) {
    auto p = picker(1);
    choose_body_part(*p, 0);
    click_row(*p, 0);
    p->编辑框_内容->moveCursor(QTextCursor::End);
    p->编辑框_内容->insertPlainText(QStringLiteral("，手写\n第二行"));
    p->按钮_确定->click();
    // The typed "\n" is handed back as "\r\n".
    EXPECT_EQ(frame::app().picked_phrase, "头痛，手写\r\n第二行");
    EXPECT_FALSE(p->isVisible());
}

// ---- the hooks ----

class HookTest : public PickerTest {
protected:
    // The picker run by the hook: choose body part 0, click the rows, confirm
    // (or close by the close box when confirm is false).
    void pick(std::vector<int> clicked, bool confirm = true) {
        // Stands in for the modal run of the picker: it records the caption and kind, picks from
        // body part 0, then confirms or closes.
        services.on_modal = [this, clicked, confirm](QWidget* window) {
            auto* p = dynamic_cast<cases::PhrasePickerWindow*>(window);
            ASSERT_NE(p, nullptr);
            captions << p->windowTitle();
            // The kind is read while the picker is open, so it shows the value the hook set.
            kinds << frame::app().phrase_category;
            choose_body_part(*p, 0);
            for (int row : clicked) click_row(*p, row);
            if (confirm)
                p->按钮_确定->click();
            else
                p->close();
        };
    }
    QStringList captions;
    QList<int> kinds;
};

TEST_F(HookTest, RightButtonInTheNewCaseComplaintBoxAppendsThePickedPhrases) {
    cases::NewCaseWindow w;
    w.show();
    w.init_new_case_window();
    cases::set_box_text(w.编辑框_主诉, QStringLiteral("患者自述"));
    QTextCursor start = w.编辑框_主诉->textCursor();
    start.setPosition(0);
    // The caret is moved to the start; the picked text is still appended at the end.
    w.编辑框_主诉->setTextCursor(start);  // the caret does not matter
    pick({0, 1});
    QTest::mousePress(w.编辑框_主诉->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(captions, QStringList{QStringLiteral("快捷短语-主诉")});
    EXPECT_EQ(kinds, QList<int>{1});
    EXPECT_EQ(w.编辑框_主诉->toPlainText(), QStringLiteral("患者自述头痛头晕"));
    // The hook empties picked_phrase after using it.
    EXPECT_TRUE(frame::app().picked_phrase.empty());
    // The phrase database of kind 1 stays current after the picker closes.
    EXPECT_EQ(engine::databases().current(), db("数据4"));  // the phrase database stays current
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HookTest, TheAppsKeyOpensThePickerOnlyWithoutModifiers) {
    cases::NewCaseWindow w;
    w.show();
    w.init_new_case_window();
    pick({0});
    // The Apps key with Ctrl or with Alt opens no picker.
    QTest::keyClick(w.编辑框_主诉, Qt::Key_Menu, Qt::ControlModifier);
    QTest::keyClick(w.编辑框_主诉, Qt::Key_Menu, Qt::AltModifier);
    EXPECT_TRUE(services.modal_windows.empty());
    QTest::keyClick(w.编辑框_主诉, Qt::Key_Menu);
    EXPECT_EQ(services.modal_windows.size(), 1u);
    EXPECT_EQ(w.编辑框_主诉->toPlainText(), QStringLiteral("头痛"));
    // Enter in a box of this window types a line break and opens nothing.
    QTest::keyClick(w.编辑框_现病史, Qt::Key_Return);
    EXPECT_EQ(services.modal_windows.size(), 1u);
}

TEST_F(HookTest, EachBoxOfTheNewCaseWindowOpensItsKindAndTwoBoxesHaveNoHook) {
    cases::NewCaseWindow w;
    w.show();
    w.init_new_case_window();
    pick({});
    const std::pair<QTextEdit*, int> hooked[] = {
        {w.编辑框_主诉, 1}, {w.编辑框_现病史, 2}, {w.编辑框_体格检查, 3}, {w.编辑框_既往史, 4},
        {w.编辑框_诊断, 5}, {w.编辑框_治疗原则, 6}, {w.编辑框_处方, 7},   {w.编辑框_备注, 8},
    };
    QList<int> expected;
    // A right press on each hooked box opens the picker with kinds 1 to 8 in order.
    for (const auto& [box, kind] : hooked) {
        QTest::mousePress(box->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        expected << kind;
    }
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(captions.last(), QStringLiteral("快捷短语-备注，可添加完整病例模板"));
    // 医生批注, 诊疗号 and 身份证号 open no picker by either right click or the Apps key, so the count stays
    // at eight.
    QTest::mousePress(w.编辑框_医生批注->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::keyClick(w.编辑框_医生批注, Qt::Key_Menu);
    for (QWidget* box : {static_cast<QWidget*>(w.编辑框_诊疗号), static_cast<QWidget*>(w.编辑框_身份证号)}) {
        QTest::mousePress(box, Qt::RightButton, {}, QPoint(5, 5));
        QTest::keyClick(box, Qt::Key_Menu);
    }
    EXPECT_EQ(services.modal_windows.size(), 8u);
}

TEST_F(HookTest, ClosingThePickerOrConfirmingNothingLeavesTheTextAlone) {
    QWidget window;
    QTextEdit* box = cases::make_rich_edit_box(&window, "编辑框_主诉");
    // A stand-alone box with the kind 1 hook bound to the Apps key, outside the new-case window.
    cases::attach_phrase_hooks(box, 1, cases::PhraseKey::Apps);
    cases::set_box_text(box, QStringLiteral("原文"));
    window.show();
    // Phrases collected and then closed by the close box, followed by a confirm with nothing
    // collected; the text stays "原文" after both.
    pick({0}, false);  // collected, then the close box
    QTest::keyClick(box, Qt::Key_Menu);
    pick({}, true);  // confirmed with an empty box
    QTest::keyClick(box, Qt::Key_Menu);
    EXPECT_EQ(services.modal_windows.size(), 2u);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("原文"));
    EXPECT_TRUE(frame::app().picked_phrase.empty());
}

TEST_F(HookTest, EnterHooksOpenOnEnterAndNotOnTheAppsKey) {
    QWidget window;
    QTextEdit* box = cases::make_rich_edit_box(&window, "编辑框_现病史");
    cases::attach_phrase_hooks(box, 2, cases::PhraseKey::Enter);
    window.show();
    // Records only the picker's kind and neither picks nor confirms, so no text is added.
    services.on_modal = [this](QWidget* w) { kinds << dynamic_cast<cases::PhrasePickerWindow&>(*w).phrase_kind(); };
    QTest::keyClick(box, Qt::Key_Menu);
    // With the Enter binding the Apps key opens nothing, and Shift+Enter passes through to the box
    // as a line break.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(kinds.isEmpty());
    QTest::keyClick(box, Qt::Key_Return);
    // Both Return and keypad Enter open the picker of kind 2.
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(kinds, (QList<int>{2, 2}));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("\n"));  // only Shift+Enter reached the box
}

TEST_F(HookTest, MultiLinePhrasesKeepTheirLineBreaks) {
    // 数据11 is the phrase database of kind 8, the 备注 kind; its phrase holds a CR LF.
    add_phrase("数据11", 0, "主诉：\r\n现病史：");
    QWidget window;
    QTextEdit* box = cases::make_rich_edit_box(&window, "编辑框_备注");
    cases::attach_phrase_hooks(box, 8, cases::PhraseKey::Apps);
    cases::set_box_text(box, QStringLiteral("模板"));
    window.show();
    pick({0});
    QTest::keyClick(box, Qt::Key_Menu);
    // The line break of the picked phrase stays in place after the text the box already held.
    EXPECT_EQ(cases::box_text(box), QStringLiteral("模板主诉：\r\n现病史："));
}

}  // namespace
