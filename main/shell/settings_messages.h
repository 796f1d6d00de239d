#pragma once
// What the clinic-information and print-content windows say when their
// settings cannot be written (a read-only settings file or 资源数据 folder).
#include <QString>

#include "runtime/services.h"

class QWidget;

namespace shell {

inline void report_settings_not_saved(QWidget* window) {
    rt::services().message_box(QStringLiteral("设置保存失败，请检查设置文件是否可写。"), QStringLiteral("错误"),
                               rt::MsgIcon::Error, rt::MsgButtons::Ok, window);
}

}  // namespace shell
