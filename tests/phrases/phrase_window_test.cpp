// 窗口_快捷短语设置 driven in process: start-up, the lists of the eight kinds,
// adding, deleting, clearing, the keys and the two ways of closing.
#include <chrono>

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "tests/phrases/phrases_fixture.h"
#include "tests/support/lock_holder.h"
#include "tests/support/open_database.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using phrasetest::Phrase;
using phrasetest::PhraseTest;
using testing_support::EndedAtOnce;

namespace {

class PhraseWindow : public PhraseTest {};

// Title that every error box in these tests carries; the success, question and hint boxes have
// titles of their own.
const QString kError = QStringLiteral("错误");

// ---- start-up ----

TEST_F(PhraseWindow, FreshStartListsTheComplaintPhrasesWithTheFirstBodyPartChosen) {
    // Kind 1 is seeded with body parts 0 and 4 and kind 2 with one phrase, so the start-up list
    // must show kind 1 only, with parts 0 and 4 named 头面部 and 腹部.
    seed(1, {{1, 0, "头痛三天"}, {2, 4, "腹痛半日"}});
    seed(2, {{1, 1, "现病史短语一"}});
    start();

    // A clean start shows no message box at all.
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("快捷短语设置"));
    EXPECT_EQ(window->组合框_短语实用->currentIndex(), 0);
    EXPECT_EQ(window->组合框_短语实用->currentText(), QStringLiteral("主诉短语"));
    EXPECT_EQ(window->组合框_部位->currentIndex(), 0);
    EXPECT_EQ(window->组合框_部位->currentText(), QStringLiteral("头面部"));
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据4"));
    EXPECT_EQ(column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(column(1), (QStringList{"头面部", "腹部"}));
    EXPECT_EQ(column(2), (QStringList{"头痛三天", "腹痛半日"}));
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    // Start-up opens the files of all eight kinds under their aliases, not only the kind on show.
    for (int kind = 1; kind <= 8; ++kind) EXPECT_NE(engine::databases().get(records::phrase_alias(kind)), nullptr);
    EXPECT_EQ(phrases::context().phrase_folder, folder.path().toStdString() + "/快捷短语/");
}

TEST_F(PhraseWindow, TheListsAndColumnsAreTheDesignedOnes) {
    start();
    QStringList kinds, parts;
    for (int i = 0; i < window->组合框_短语实用->count(); ++i) kinds << window->组合框_短语实用->itemText(i);
    for (int i = 0; i < window->组合框_部位->count(); ++i) parts << window->组合框_部位->itemText(i);
    EXPECT_EQ(kinds, (QStringList{"主诉短语", "现病史短语", "体格检查短语", "既往史短语", "诊断短语", "治疗原则短语",
                                  "处方短语", "备注短语(可添加完整病例模板)"}));
    EXPECT_EQ(parts, (QStringList{"头面部", "颈肩部", "胸背部", "腰骶部", "腹部", "上肢部", "下肢部"}));
    // Neither drop-down accepts typed text, so only the listed kinds and parts can be chosen.
    EXPECT_FALSE(window->组合框_短语实用->isEditable());
    EXPECT_FALSE(window->组合框_部位->isEditable());
    QTreeWidgetItem* header = list()->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("序号"));
    EXPECT_EQ(header->text(1), QStringLiteral("部位"));
    EXPECT_EQ(header->text(2), QStringLiteral("短语"));
    EXPECT_EQ(list()->columnWidth(0), 100);
    EXPECT_EQ(list()->columnWidth(1), 200);
    EXPECT_EQ(list()->columnWidth(2), 1024);
    EXPECT_EQ(window->按钮_添加->text(), QStringLiteral("添加"));
    EXPECT_EQ(window->按钮_删除->text(), QStringLiteral("删除"));
    EXPECT_EQ(window->按钮_清空->text(), QStringLiteral("清空"));
    EXPECT_EQ(window->按钮_关闭->text(), QStringLiteral("关闭"));
}

TEST_F(PhraseWindow, ThePhraseBoxTypesInSongTi21PointBlackAlsoAfterItWasEmptied) {
    start();
    // Checked once at start-up and again after an addition has emptied the box, so emptying the
    // box must not drop the font, size or colour.
    auto check = [&](const char* when) {
        QTextEdit* box = window->编辑框_短语;
        EXPECT_EQ(box->currentFont().family(), QStringLiteral("宋体")) << when;
        EXPECT_EQ(box->currentFont().pointSize(), 21) << when;
        EXPECT_EQ(box->textColor(), QColor(Qt::black)) << when;
        EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black)) << when;
    };
    check("at start-up");
    type_phrase(QStringLiteral("头痛"));
    window->add_phrase();
    check("after an addition");
}

TEST_F(PhraseWindow, AMissingOrForeignFileEndsTheStartUpWithItsKindsMessage) {
    struct Case {
        int kind;
        bool foreign_password;  // else the file is missing
    };
    // Each of the eight kinds with its file missing, then kind 5 with a file that exists but is
    // locked with another password.
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false},
                          {6, false}, {7, false}, {8, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts again from a fresh fixture, clearing the message boxes left by the
        // previous case.
        TearDown();
        services.boxes.clear();
        SetUp();
        ASSERT_TRUE(QFile::remove(QString::fromStdString(phrase_path(c.kind))));
        std::string foreign_bytes;
        // A database created with an empty password and then given another one; its bytes are kept
        // so the start-up can be shown to leave the file untouched.
        if (c.foreign_password) {
            ASSERT_TRUE(engine::Database::create(phrase_path(c.kind), records::phrase_layout()));
            {
                auto db = testing_support::open_database(phrase_path(c.kind), std::string());
                ASSERT_TRUE(db);
                ASSERT_TRUE(db->set_password("another installation"));
            }
            QFile file(QString::fromStdString(phrase_path(c.kind)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            foreign_bytes = file.readAll().toStdString();
        }

        // Start-up ends the program at once, which the test services report as a thrown
        // EndedAtOnce.
        EXPECT_THROW(start(), EndedAtOnce);
        ASSERT_EQ(services.boxes.size(), 1u);
        // The kind's message and what is wrong with its file.
        EXPECT_EQ(services.boxes[0].text, QString::fromStdString(records::phrase_open_failure_message(c.kind)) +
                                              (c.foreign_password ? QStringLiteral("\r\n数据库密码不符。")
                                                                  : QStringLiteral("\r\n文件不存在。")));
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, kError, services::MsgIcon::Error));
        // The kinds before stay open; the file is never made or changed.
        for (int kind = 1; kind <= 8; ++kind)
            EXPECT_EQ(engine::databases().get(records::phrase_alias(kind)) != nullptr, kind < c.kind) << kind;
        QFile file(QString::fromStdString(phrase_path(c.kind)));
        if (c.foreign_password) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll().toStdString(), foreign_bytes);
        } else {
            EXPECT_FALSE(file.exists());
        }
    }
    // The wording of the first and the last kind.
    EXPECT_EQ(QString::fromStdString(records::phrase_open_failure_message(1)),
              QStringLiteral("快捷短语主诉数据库未找到，无法添加快捷短语。"));
    EXPECT_EQ(QString::fromStdString(records::phrase_open_failure_message(8)),
              QStringLiteral("快捷短语备注数据库未找到，无法添加快捷短语。"));
}

TEST_F(PhraseWindow, StartUpEndsWhenTheComplaintDatabaseCannotBeMadeCurrent) {
    // The opening step is replaced by one that skips kind 1, so every file but the complaints
    // opens and only making the complaint database current can fail.
    window->run_open_phrase_databases = [this] {
        for (int kind = 2; kind <= 8; ++kind)
            ASSERT_TRUE(engine::databases().open(phrase_path(kind), records::phrase_alias(kind),
                                             records::database_password()));
    };
    EXPECT_THROW(start(), EndedAtOnce);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("治当前数据库4失败"), kError, services::MsgIcon::Error));
}

TEST_F(PhraseWindow, TheGuardRunsFirstAndAnEndingSecondCopyOpensNothing) {
    // The guard hook ends the program; since no database is open afterwards, the guard must run
    // before any phrase file is opened.
    window->run_single_instance_guard = [] { services::current().end_at_once(); };
    EXPECT_THROW(start(), EndedAtOnce);
    EXPECT_TRUE(services.boxes.empty());
    for (int kind = 1; kind <= 8; ++kind) EXPECT_EQ(engine::databases().get(records::phrase_alias(kind)), nullptr);
}

// ---- the lists ----

TEST_F(PhraseWindow, EachKindListsItsOwnFile) {
    // Each kind's first phrase stores body part kind − 1 and its second part 0, so the parts
    // column tells the kinds apart.
    for (int kind = 1; kind <= 8; ++kind)
        seed(kind, {{1, kind - 1, "短语" + std::to_string(kind) + "甲"}, {2, 0, "短语" + std::to_string(kind) + "乙"}});
    start();
    // Kind 8's first phrase stores part 7, which lists as 下肢部, like part 6 for kind 7; hence the
    // last two entries are equal.
    const QStringList first_parts = {"头面部", "颈肩部", "胸背部", "腰骶部", "腹部", "上肢部", "下肢部", "下肢部"};
    // Visit the kinds in an order that changes the selection every time.
    for (int index : {3, 7, 0, 6, 1, 5, 2, 4}) {
        SCOPED_TRACE(index);
        window->组合框_短语实用->setCurrentIndex(index);
        const int kind = index + 1;
        EXPECT_EQ(engine::databases().current(), engine::databases().get(records::phrase_alias(kind)));
        EXPECT_EQ(column(0), (QStringList{"1", "2"}));
        // For index 7 the kind is 8, its first phrase has part 7 and is shown as 下肢部; the second
        // phrase always shows 头面部.
        EXPECT_EQ(column(1), (QStringList{first_parts.at(index), "头面部"}));
        const QString n = QString::number(kind);
        EXPECT_EQ(column(2), (QStringList{"短语" + n + "甲", "短语" + n + "乙"}));
    }
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(PhraseWindow, StoredBodyPartsOutsideZeroToFiveListAsLowerLimbs) {
    // Parts 6, 7, −1 and 1000000 are all shown as 下肢部; only 0 to 5 get names of their own.
    seed(1, {{1, 0, "a"}, {2, 1, "b"}, {3, 2, "c"}, {4, 3, "d"}, {5, 4, "e"}, {6, 5, "f"}, {7, 6, "g"},
             {8, 7, "h"}, {9, -1, "i"}, {10, 1000000, "j"}});
    start();
    EXPECT_EQ(column(1), (QStringList{"头面部", "颈肩部", "胸背部", "腰骶部", "腹部", "上肢部", "下肢部", "下肢部",
                                      "下肢部", "下肢部"}));
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST_F(PhraseWindow, TheListShowsStoredIdsAndMemoTextsAsTheyAre) {
    const std::string template_text = "【主诉】\n头痛三天\n【现病史】\n" + std::string(5000, 'x');
    // A multi-line memo over 5000 characters and an empty one, with ids 7 and 0 that the listing
    // must not renumber.
    seed(8, {{7, 2, template_text}, {0, 3, ""}});
    start();
    window->组合框_短语实用->setCurrentIndex(7);
    EXPECT_EQ(column(0), (QStringList{"7", "0"}));
    EXPECT_EQ(column(2), (QStringList{QString::fromStdString(template_text), ""}));
}

// ---- adding ----

TEST_F(PhraseWindow, AddingThreePhrasesNumbersThemOneToThree) {
    start();
    window->组合框_短语实用->setCurrentIndex(2);  // 体格检查
    window->show();
    // Parts 0, 4 and 6 with texts, the last one empty: an empty phrase is still added and stored.
    const std::pair<int, QString> inputs[] = {{0, "面色红润"}, {4, "腹软"}, {6, ""}};
    for (const auto& [part, text] : inputs) {
        window->组合框_部位->setCurrentIndex(part);
        type_phrase(text);
        window->按钮_添加->click();
        EXPECT_TRUE(window->编辑框_短语->toPlainText().isEmpty());
        // After each addition the phrase box is emptied and takes the focus, ready for the next
        // phrase.
        EXPECT_EQ(window->focusWidget(), window->编辑框_短语);
        EXPECT_EQ(window->组合框_部位->currentIndex(), part);  // kind and part stay chosen
        EXPECT_EQ(window->组合框_短语实用->currentIndex(), 2);
    }
    // Ids are given in order of addition in the shown kind's file: 1, 2, 3 in kind 3.
    EXPECT_EQ(stored(3), (std::vector<Phrase>{{1, 0, "面色红润"}, {2, 4, "腹软"}, {3, 6, ""}}));
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(1), (QStringList{"头面部", "腹部", "下肢部"}));
    EXPECT_EQ(column(2), (QStringList{"面色红润", "腹软", ""}));
    ASSERT_EQ(services.boxes.size(), 3u);
    for (const auto& box : services.boxes) {
        EXPECT_THAT(box, IsBox(QStringLiteral("添加成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information));
    }
    // Additions go to the shown kind only; kind 1 stays empty.
    EXPECT_TRUE(stored(1).empty());  // the other kinds are untouched
}

// A failed addition adds nothing and keeps the typed phrase in its box, to
// try again; the program goes on.
TEST_F(PhraseWindow, AFailedAdditionShowsItsMessageAndKeepsThePhrase) {
    seed(1, {{1, 0, "头痛"}});
    // The fixture makes additions to kind 1's file fail.
    fail_additions(1);
    start();
    type_phrase(QStringLiteral("咳嗽"));
    window->add_phrase();
    EXPECT_FALSE(services.ended);
    EXPECT_EQ(services.box_texts(), QStringList{"添加数据失败！"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, kError, services::MsgIcon::Error));
    // The typed phrase stays in the box after the failure, and the file keeps its one phrase.
    EXPECT_EQ(window->编辑框_短语->toPlainText(), QStringLiteral("咳嗽"));
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "头痛"}}));
}

// ---- deleting ----

TEST_F(PhraseWindow, DeletingTheSecondOfThreeLeavesOneAndTwoInTheFileToo) {
    seed(1, {{1, 0, "甲"}, {2, 1, "乙"}, {3, 2, "丙"}});
    start();
    window->show();
    // Row 1 is 乙; the first box asks with OK and Cancel, and the scripted OK lets the deletion go
    // on.
    select_row(1);
    window->按钮_删除->click();
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("您确定要删除本条数据吗？"), QStringLiteral("询问"), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    EXPECT_THAT(services.boxes[1], IsBox(QStringLiteral("删除成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information));
    // 丙 moves up from id 3 to id 2, so stored ids stay 1..n after a deletion.
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}, {2, 2, "丙"}}));
    EXPECT_EQ(column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(column(2), (QStringList{"甲", "丙"}));
    // After a deletion the focus is on the list.
    EXPECT_EQ(window->focusWidget(), list());
}

// The change counter in a file's header: every commit raises it by one.
uint32_t commits_of(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // Offset 24 of the SQLite header holds the counter; a file that cannot be opened or is too
    // short counts as 0.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24)) return 0;
    const QByteArray b = file.read(4);
    if (b.size() != 4) return 0;
    // The four bytes are big-endian: 00 00 01 02 gives 0x102, that is 258.
    return (uint32_t{static_cast<uint8_t>(b[0])} << 24) | (uint32_t{static_cast<uint8_t>(b[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(b[2])} << 8) | uint32_t{static_cast<uint8_t>(b[3])};
}

// Renumbering the rest of a long list after a deletion is one commit, not one
// per phrase.
TEST_F(PhraseWindow, DeletingTheFirstOfALongListRenumbersTheRestInOneCommit) {
    constexpr int kPhrases = 400;
    {
        auto db = testing_support::open_database(phrase_path(1), records::database_password());
        ASSERT_TRUE(db);
        std::vector<std::vector<engine::Value>> rows;
        // 400 phrases with parts i % 7, so 0 to 6, written through one call.
        for (int i = 1; i <= kPhrases; ++i) rows.push_back({int32_t{i}, int32_t{i % 7}, "短语" + std::to_string(i)});
        ASSERT_TRUE(db->add_records(rows));
    }
    start();
    // Measured after start-up so that only the deletion's commits are counted.
    const uint32_t before = commits_of(phrase_path(1));
    select_row(0);
    window->delete_selected_phrase();
    EXPECT_EQ(services.box_texts(), (QStringList{"您确定要删除本条数据吗？", "删除成功！"}));
    // Marking, purging and the renumbering of all the rest.
    EXPECT_LE(commits_of(phrase_path(1)) - before, 3u);
    std::vector<Phrase> expected;
    // After deleting the first phrase, phrase i is expected under id i − 1 with its part and text
    // unchanged.
    for (int i = 2; i <= kPhrases; ++i) expected.push_back({i - 1, i % 7, "短语" + std::to_string(i)});
    EXPECT_EQ(stored(1), expected);
}

TEST_F(PhraseWindow, IdsFollowTheRecordNumbersThroughAdditionsAndDeletions) {
    start();
    window->组合框_短语实用->setCurrentIndex(7);  // 备注
    for (const char* text : {"一", "二", "三", "四", "五"}) {
        type_phrase(QString::fromUtf8(text));
        window->add_phrase();
    }
    // Ids after five additions are 1..5; deleting row 0 leaves 二三四五 as 1..4, row 3 then removes 五,
    // row 1 removes 三, leaving 二 and 四 as 1 and 2, so 六 is added as 3.
    for (int row : {0, 3, 1}) {  // the first, then the last, then a middle one
        select_row(row);
        window->delete_selected_phrase();
    }
    type_phrase(QStringLiteral("六"));
    window->add_phrase();
    EXPECT_EQ(stored(8), (std::vector<Phrase>{{1, 0, "二"}, {2, 0, "四"}, {3, 0, "六"}}));
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(2), (QStringList{"二", "四", "六"}));
}

TEST_F(PhraseWindow, DeletionRemovesTheRowShownEvenWhenStoredIdsAreOutOfStep) {
    // Ids left out of step (an addition whose renumbering could not be
    // written): the selected row's record goes, not the record its id names.
    seed(1, {{0, 0, "甲"}, {0, 1, "乙"}, {3, 2, "丙"}});
    // Stored ids 0, 0 and 3: row 1 is 乙, and after its removal 甲 and 丙 are renumbered 1 and 2 by
    // their place.
    start();
    select_row(1);
    window->delete_selected_phrase();
    EXPECT_EQ(services.box_texts(), (QStringList{"您确定要删除本条数据吗？", "删除成功！"}));
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}, {2, 2, "丙"}}));
}

// Another copy of the manager deletes 甲 while this one shows 甲 乙 丙: the
// 乙 selected here is no longer the second record, and deleting it removes
// nothing else; the list is filled again, and from it 乙 goes.
TEST_F(PhraseWindow, DeletingFromAListThatAnotherCopyChangedNeverDeletesAnotherPhrase) {
    seed(1, {{1, 0, "甲"}, {2, 1, "乙"}, {3, 2, "丙"}});
    start();
    window->show();
    QProcess other;
    // The helper program, run in another process on the same program folder, deletes row 0 (甲)
    // answering OK to each question.
    other.start(QStringLiteral(PHRASE_COPY), {QStringLiteral("delete"), folder.path(), QStringLiteral("0")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(other.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"您确定要删除本条数据吗？", "删除成功！"}));
    // This window has not read the file again, so it still shows 甲 乙 丙 although the file now holds
    // 乙 丙.
    EXPECT_EQ(column(2), (QStringList{"甲", "乙", "丙"}));  // as shown before

    // Row 1 shows 乙, but the second record in the file is now 丙; the deletion must notice the
    // mismatch and delete nothing.
    select_row(1);
    window->delete_selected_phrase();
    EXPECT_EQ(services.box_texts(),
              (QStringList{"您确定要删除本条数据吗？", "所选短语已被其他程序更改或删除，列表已刷新，请重新选择。"}));
    EXPECT_THAT(services.boxes[1], IsBox(::testing::_, kError, services::MsgIcon::Error));
    // After the refusal the file still holds 乙 and 丙, and the list was read again to match it.
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 1, "乙"}, {2, 2, "丙"}}));
    EXPECT_EQ(column(2), (QStringList{"乙", "丙"}));
    EXPECT_EQ(window->focusWidget(), list());

    services.boxes.clear();
    select_row(0);
    window->delete_selected_phrase();
    EXPECT_EQ(services.box_texts(), (QStringList{"您确定要删除本条数据吗？", "删除成功！"}));
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 2, "丙"}}));
}

// A phrase file that another program holds locked cannot be read: deleting,
// clearing and listing say so instead of calling the kind empty.
TEST_F(PhraseWindow, APhraseFileLockedByAnotherProgramIsAFailureNotAnEmptyKind) {
    // Shortened so each read of the locked file fails within 200 ms; restored to ten seconds at
    // the end for the tests that follow.
    engine::set_busy_timeout(std::chrono::milliseconds(200));  // no need to wait long for it
    seed(1, {{1, 0, "甲"}});
    start();
    select_row(0);
    QProcess locker;
    locker.start(QStringLiteral(PHRASE_COPY), {QStringLiteral("lock"), QString::fromStdString(phrase_path(1))});
    // Waits for the helper's "locked" line so the lock is held before the window touches the file.
    ASSERT_TRUE(locker.waitForReadyRead(60000));
    ASSERT_EQ(locker.readLine().trimmed(), QByteArray("locked"));
    window->delete_selected_phrase();
    window->clear_phrase_kind();
    window->select_phrase_kind();  // the list read again
    // Ending the helper's input ends its read loop, so it rolls back, closes the file and exits.
    locker.closeWriteChannel();
    ASSERT_TRUE(locker.waitForFinished(60000));
    const QString unreadable = QStringLiteral("无法读取短语数据库，可能正被其他程序使用，请稍后再试。");
    // Deletion, clearing and listing each show the unreadable message once; the deletion shows no
    // question first, since it cannot read the file to ask about it.
    EXPECT_EQ(services.box_texts(), (QStringList{unreadable, unreadable, unreadable}));
    for (const auto& box : services.boxes) {
        EXPECT_THAT(box, IsBox(::testing::_, kError, services::MsgIcon::Error));
    }
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}}));
    engine::set_busy_timeout(std::chrono::seconds(10));
}

// A phrase file another program holds is busy, not missing: at the start
// (held whole, it cannot even be read) the manager says so and ends; a
// deletion or an addition while it is held for writing says so and changes
// nothing, the typed phrase staying in its box.
TEST_F(PhraseWindow, APhraseFileHeldByAnotherProgramIsBusyNotMissing) {
    engine::set_busy_timeout(std::chrono::milliseconds(200));
    const QString busy = QString::fromUtf8(phrases::kPhraseFileBusyMessage);
    seed(1, {{1, 0, "甲"}, {2, 1, "乙"}});
    {
        SCOPED_TRACE("at the start");
        // A lock over the whole file stops even reading, so start-up ends with the busy message
        // rather than calling the file missing.
        testing_support::LockHolder holder(phrase_path(1), testing_support::LockHolder::Lock::All);
        ASSERT_TRUE(holder.held());
        EXPECT_THROW(start(), EndedAtOnce);
        EXPECT_EQ(services.box_texts(), QStringList{busy});
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, kError, services::MsgIcon::Error));
    }
    // A fresh fixture for the second half; the ended flag set by the failed start is cleared too.
    TearDown();
    services.boxes.clear();
    services.ended = false;
    SetUp();
    seed(1, {{1, 0, "甲"}, {2, 1, "乙"}});
    start();
    {
        SCOPED_TRACE("删除 and 添加");
        select_row(1);
        type_phrase(QStringLiteral("丙"));
        // Held only for writing: the file can still be read, so the deletion asks its question
        // before it finds the file busy.
        testing_support::LockHolder holder(phrase_path(1), testing_support::LockHolder::Lock::Writing);
        ASSERT_TRUE(holder.held());
        window->delete_selected_phrase();
        // The addition also meets the busy file, changes nothing and keeps the typed 丙.
        window->add_phrase();
        holder.release();
        EXPECT_EQ(services.box_texts(), (QStringList{QStringLiteral("您确定要删除本条数据吗？"), busy, busy}));
        EXPECT_FALSE(services.ended);
        EXPECT_EQ(window->编辑框_短语->toPlainText(), QStringLiteral("丙"));
        EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}, {2, 1, "乙"}}));
    }
    engine::set_busy_timeout(std::chrono::seconds(10));
}

TEST_F(PhraseWindow, DeletionStopsWhereItMust) {
    struct Case {
        const char* name;
        bool empty_kind;
        // Selection is made only when this is 0 or more.
        int selected_row;  // -1: none
        services::MsgAnswer answer;
        QStringList boxes;
        bool focus_on_list;
    };
    // An empty kind and a missing selection stop before the question; Cancel stops after it. Only
    // a missing selection moves the focus to the list.
    const Case cases[] = {
        {"empty kind", true, -1, services::MsgAnswer::Ok, {"该数据库为空，无法删除。"}, false},
        {"no row selected", false, -1, services::MsgAnswer::Ok, {"请选中您要删除的短语。"}, true},
        {"cancelled", false, 0, services::MsgAnswer::Cancel, {"您确定要删除本条数据吗？"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        services.boxes.clear();
        SetUp();
        if (!c.empty_kind) seed(1, {{1, 0, "甲"}, {2, 1, "乙"}});
        start();
        window->show();
        // Focus starts on the body-part drop-down so a move of focus to the list can be seen.
        window->组合框_部位->setFocus();
        if (c.selected_row >= 0) select_row(c.selected_row);
        // Answers are used in order by the question boxes; a case with no question never uses its
        // answer.
        services.answers = {c.answer};
        const auto before = stored(1);
        window->delete_selected_phrase();
        EXPECT_EQ(services.box_texts(), c.boxes);
        // With OK the single box is an error; in the cancelled case it is the question, so it is
        // not checked here.
        if (!services.boxes.empty() && c.answer == services::MsgAnswer::Ok) {
            EXPECT_THAT(services.boxes[0], IsBox(::testing::_, kError, services::MsgIcon::Error));
        }
        EXPECT_EQ(stored(1), before);
        EXPECT_EQ(window->focusWidget() == list(), c.focus_on_list);
    }
}

TEST_F(PhraseWindow, AFailedMarkingOrPurgeOnlyShowsItsMessage) {
    for (bool purge_fails : {false, true}) {
        SCOPED_TRACE(purge_fails ? "purge" : "marking");
        TearDown();
        services.boxes.clear();
        SetUp();
        seed(1, {{1, 0, "甲"}, {2, 1, "乙"}, {3, 2, "丙"}});
        // Either the marking step or the purge step is made to fail, each in its own pass.
        if (purge_fails)
            fail_removals(1);
        else
            fail_markings(1);
        start();
        select_row(1);
        // The item pointer is kept so that the list can be shown not to have been rebuilt after
        // the failure.
        QTreeWidgetItem* shown = list()->topLevelItem(1);
        window->delete_selected_phrase();
        EXPECT_EQ(services.box_texts(), (QStringList{"您确定要删除本条数据吗？", "删除失败！"}));
        EXPECT_THAT(services.boxes[1], IsBox(::testing::_, kError, services::MsgIcon::Error));
        // Nothing renumbered, the list not refreshed, the window stays.
        EXPECT_EQ(list()->topLevelItem(1), shown);
        EXPECT_EQ(column(2), (QStringList{"甲", "乙", "丙"}));
        EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}, {2, 1, "乙"}, {3, 2, "丙"}}));
        EXPECT_FALSE(services.ended);
    }
}

// ---- clearing ----

TEST_F(PhraseWindow, ClearingAsksTwiceAndEmptiesOnlyTheShownKind) {
    seed(1, {{1, 0, "甲"}});
    seed(2, {{1, 0, "乙"}, {2, 3, "丙"}});
    start();
    window->组合框_短语实用->setCurrentIndex(1);
    window->按钮_清空->click();
    // Two questions, then the success message.
    ASSERT_EQ(services.boxes.size(), 3u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("确定要清空当前全部短语吗？"));
    EXPECT_EQ(services.boxes[1].text, QStringLiteral("再次确认，您真的要清空当前全部的快捷短语吗？"));
    for (int i : {0, 1}) {
        EXPECT_THAT(services.boxes[i], IsBox(::testing::_, QStringLiteral("警告"), services::MsgIcon::Question));
        EXPECT_EQ(services.boxes[i].buttons, services::MsgButtons::OkCancel);
    }
    EXPECT_THAT(services.boxes[2], IsBox(QStringLiteral("清空数据库成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_TRUE(stored(2).empty());
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(stored(1), (std::vector<Phrase>{{1, 0, "甲"}}));
}

TEST_F(PhraseWindow, ClearingStopsWhereItMust) {
    struct Case {
        const char* name;
        bool empty_kind;
        bool fails;
        std::deque<services::MsgAnswer> answers;
        QStringList boxes;
    };
    // Each case stops at a different point; none of them changes the file or the list.
    const Case cases[] = {
        {"empty kind", true, false, {}, {"当前短语数据库为空。"}},
        {"cancel at the first question", false, false, {services::MsgAnswer::Cancel}, {"确定要清空当前全部短语吗？"}},
        {"cancel at the second question",
         false,
         false,
         {services::MsgAnswer::Ok, services::MsgAnswer::Cancel},
         {"确定要清空当前全部短语吗？", "再次确认，您真的要清空当前全部的快捷短语吗？"}},
        {"removal fails",
         false,
         true,
         {},
         {"确定要清空当前全部短语吗？", "再次确认，您真的要清空当前全部的快捷短语吗？", "清空数据库失败！"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        services.boxes.clear();
        SetUp();
        if (!c.empty_kind) seed(1, {{1, 0, "甲"}, {2, 1, "乙"}});
        // Removal of kind 1's records fails after both questions have been answered with OK.
        if (c.fails) fail_removals(1);
        start();
        const auto before = stored(1);
        // An empty answer queue leaves the questions to the services' default answer, OK in the
        // failing case since its third box appears.
        services.answers = c.answers;
        window->clear_phrase_kind();
        EXPECT_EQ(services.box_texts(), c.boxes);
        EXPECT_EQ(stored(1), before);
        EXPECT_EQ(list()->topLevelItemCount(), static_cast<int>(before.size()));
        EXPECT_FALSE(services.ended);
    }
    // The titles of the two single messages.
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, kError, services::MsgIcon::Error));
    // The loop's last case was the failing removal, so the last box checked just above is its
    // error; a fresh start on an empty kind then gives the hint message and its title.
    TearDown();
    services.boxes.clear();
    SetUp();
    start();
    window->clear_phrase_kind();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Information));
}

// ---- keys ----

TEST_F(PhraseWindow, EnterWithoutModifiersClicksEachButton) {
    start();
    window->show();
    // Each button's handler on an empty kind shows a message of its own (关闭 ends at once).
    struct Case {
        QPushButton* button;
        QString first_box;
    };
    // Each button's first message on an empty kind, so a click by Enter can be recognised.
    const Case cases[] = {{window->按钮_添加, "添加成功！"},
                          {window->按钮_删除, "该数据库为空，无法删除。"},
                          {window->按钮_清空, "当前短语数据库为空。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        // Enter with Shift, Control or Alt and a plain letter must not click; only the plain Enter
        // below may show a box.
        for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
            QTest::keyClick(c.button, Qt::Key_Return, modifier);
        QTest::keyClick(c.button, Qt::Key_A);
        EXPECT_TRUE(services.boxes.empty());
        QTest::keyClick(c.button, Qt::Key_Return);
        ASSERT_FALSE(services.boxes.empty());
        EXPECT_EQ(services.boxes[0].text, c.first_box);
        // Clear again what the Enter added, so the next button meets an empty kind.
        if (c.button == window->按钮_添加) {
            // Two OKs for the two clearing questions, so the phrase just added by Enter is removed
            // before the next button is tried.
            services.answers = {services::MsgAnswer::Ok, services::MsgAnswer::Ok};
            window->clear_phrase_kind();
        }
        services.boxes.clear();
    }
    // Shift+Enter on 关闭 does not click it, so the program does not end.
    QTest::keyClick(window->按钮_关闭, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(services.ended);
}

TEST_F(PhraseWindow, EscapeDoesNotCloseTheWindow) {
    start();
    window->show();
    QTest::keyClick(window.data(), Qt::Key_Escape);
    // Lets any deleteLater run, so a window closed by Escape would be gone by the next check.
    run_deferred_deletes();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(services.started.isEmpty());
}

// ---- closing ----

TEST_F(PhraseWindow, TheCloseButtonEndsAtOnceWithoutStartingTheMainProgram) {
    start();
    window->show();
    // The button's click ends at once (told by the signal itself: see
    // EndedAtOnce), and Enter on the button clicks it.
    EXPECT_THROW(emit window->按钮_关闭->clicked(), EndedAtOnce);
    // With the handler disconnected, Enter can be shown to emit one click without ending the test.
    QObject::disconnect(window->按钮_关闭, &QPushButton::clicked, window.data(), nullptr);
    QSignalSpy clicks(window->按钮_关闭, &QPushButton::clicked);
    QTest::keyClick(window->按钮_关闭, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    run_deferred_deletes();
    EXPECT_FALSE(window.isNull());
    EXPECT_TRUE(services.started.isEmpty());
    EXPECT_TRUE(services.boxes.empty());
    // Ending by the button leaves every phrase file open and starts nothing.
    for (int kind = 1; kind <= 8; ++kind) EXPECT_NE(engine::databases().get(records::phrase_alias(kind)), nullptr);
}

TEST_F(PhraseWindow, TheCloseBoxClosesThePhraseFilesAndStartsTheMainProgram) {
    start();
    window->show();
    // The close box destroys the window, closes all eight files, clears the current database and
    // starts the main program from the program folder.
    EXPECT_TRUE(window->close());
    run_deferred_deletes();
    EXPECT_TRUE(window.isNull());  // destroyed
    EXPECT_EQ(services.started, QStringList{folder.path() + QStringLiteral("/mervo病例管理系统")});
    EXPECT_TRUE(services.boxes.empty());
    for (int kind = 1; kind <= 8; ++kind) EXPECT_EQ(engine::databases().get(records::phrase_alias(kind)), nullptr);
    EXPECT_EQ(engine::databases().current(), nullptr);
}

// Records the start through the base class, then reports that the program could not be started.
class FailingStart : public testing_support::ScriptedServices {
public:
    bool start_program(const QString& path, const QStringList& arguments) override {
        ScriptedServices::start_program(path, arguments);
        return false;
    }
};

TEST_F(PhraseWindow, AMainProgramThatCannotBeStartedIsReported) {
    start();
    window->show();
    FailingStart failing;
    window->close();
    run_deferred_deletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(failing.started, QStringList{folder.path() + QStringLiteral("/mervo病例管理系统")});
    ASSERT_EQ(failing.boxes.size(), 1u);
    EXPECT_THAT(failing.boxes[0], IsBox(QStringLiteral("无法打开mervo病例管理系统，请手动打开。"), kError, services::MsgIcon::Error));
    // The failure is reported in an error box, and the program does not end because of it.
    EXPECT_FALSE(failing.ended);
}

TEST_F(PhraseWindow, ASecondCopyBringsTheWindowBack) {
    start();
    window->show();
    // Both a minimized and a hidden window are brought back to view by a second copy's request.
    window->showMinimized();
    window->activate_for_second_copy();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    window->hide();
    window->activate_for_second_copy();
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
