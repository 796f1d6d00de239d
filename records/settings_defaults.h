#pragma once
// The print-content defaults of the settings file.
#include <string>

namespace records {

// The settings path: resource_folder (which ends in "/") + "mervo_setting.ini".
// When no file exists there, creates it with the fifteen print-content
// defaults in section 打印内容; an existing file is never touched.
std::string write_default_print_settings(const std::string& resource_folder);

}  // namespace records
