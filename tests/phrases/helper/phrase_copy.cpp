// Another program on the phrase files, for the tests that need two processes:
//
//   phrase_copy delete <program folder> <row>
//       a second phrase manager: opens the files of the program folder, shows
//       the 主诉 phrases and deletes the one in that row as the user would
//       (answering every question with OK)
//   phrase_copy lock <file>
//       commits a change to the file, then holds it locked until its standard
//       input ends
//
// It prints the texts of the message boxes shown, or "locked", one per line.
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>
#include <iostream>
#include <string>

#include "phrases/phrase_manager.h"
#include "tests/support/scripted_services.h"

namespace {

int delete_row(const std::string& program_folder, int row) {
    testing_support::ScriptedServices services;
    phrases::context().code_page = 936;
    phrases::context().program_folder = program_folder;
    auto* window = new phrases::PhraseManagerWindow;
    window->run_single_instance_guard = [] {};
    window->start_up_phrase_window();
    QTreeWidgetItem* item = window->列表框_短语->topLevelItem(row);
    if (item == nullptr) return 1;
    item->setSelected(true);
    window->列表框_短语->setCurrentItem(item);
    window->delete_selected_phrase();
    for (const QString& text : services.box_texts()) std::cout << text.toStdString() << "\n";
    std::cout.flush();
    delete window;
    return 0;
}

int hold_locked(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    // A committed change, so that a holder of the file must read it again.
    if (sqlite3_exec(db, "PRAGMA user_version=77", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    std::cout << "locked" << std::endl;
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "lock") return hold_locked(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "delete") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return delete_row(argv[2], std::stoi(argv[3]));
    }
    return 2;
}
