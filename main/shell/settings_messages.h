#pragma once
// What the clinic-information and print-content windows say when their
// settings cannot be written (a read-only settings file or 资源数据 folder).
#include <QString>

#include "services/services.h"

class QWidget;

namespace shell {

inline void report_settings_not_saved(QWidget* window) {
    services::current().message_box(QStringLiteral("设置保存失败，请检查设置文件是否可写。"), QStringLiteral("错误"),
                               services::MsgIcon::Error, services::MsgButtons::Ok, window);
}

}  // namespace shell
