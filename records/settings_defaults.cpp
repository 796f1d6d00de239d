#include "records/settings_defaults.h"

#include "common/files.h"
#include "engine/settings_file.h"

namespace records {

std::string write_default_print_settings(const std::string& resource_folder) {
    const std::string path = resource_folder + "mervo_setting.ini";
    engine::remove_settings_leftovers(path);  // of a write killed in the last run
    if (common::file_exists_unicode(path)) return path;
    // One atomic creation: a start cut short never leaves a file with only
    // part of the defaults (which would then never be completed).
    engine::create_settings_file(path, "打印内容",
                             {{"诊疗号", "1"},
                              {"主诉", "1"},
                              {"现病史", "1"},
                              {"体格检查", "1"},
                              {"既往史", "1"},
                              {"诊断", "1"},
                              {"治疗原则", "1"},
                              {"处方", "1"},
                              {"医生批注", "1"},
                              {"备注", "1"},
                              {"诊疗医师", "1"},
                              {"就诊日期", "1"},
                              {"备注标题类型", "0"},
                              {"处方处治标题", "【处方】"},
                              {"自定义打印日期", "0"}});
    return path;
}

}  // namespace records
