#pragma once
// The program-wide values of the main program that more than one window
// uses. One object for the process; every window reads and writes it through
// app().
#include <cstdint>
#include <string>

#include "common/datetime.h"

namespace frame {

// The default character format of a rich edit box.
struct CharFormat {
    std::string face = "宋体";
    int size = 9;          // points
    int offset = 0;        // points
    int effects = 0;       // bits: 1 bold, 2 italic, 4 underline, 8 strike-out, 16 protected
    uint32_t colour = 0xFF000000;  // RGB; 0xFF000000 is the box's automatic colour
};

inline constexpr int kBuiltinVersion = 6;

struct AppContext {
    // The folder of the running program without a trailing separator (tests
    // point it elsewhere). The three folders below end in "/".
    std::string program_folder;
    std::string resource_folder;   // program_folder + "/资源数据/"
    std::string case_data_folder;  // program_folder + "/病例数据/"
    std::string phrase_folder;     // program_folder + "/快捷短语/"
    std::string settings_ini_path; // resource_folder + "mervo_setting.ini"

    CharFormat entry_text_format;
    CharFormat case_view_text_format;
    CharFormat case_info_text_format;

    int code_page = 936;
    int screen_dpi = 96;
    int builtin_version = 0;
    int hot_key_id = 0;  // 0 when the hot key could not be registered
    int patient_list_first_load_done = 0;

    std::string current_patient_key;
    int selected_case_record_no = 0;
    common::DateTime selected_visit_time = common::DateTime::from_seconds(0);
    int phrase_category = 0;
    std::string picked_phrase;
    int current_patient_age = 0;
    std::string clinic_window_ini_path;
    std::string print_settings_window_ini_path;
};

inline AppContext& app() {
    static AppContext context;
    return context;
}

// Back to the start values (program start and tests).
inline void reset_app_context() { app() = AppContext(); }

}  // namespace frame
