// Failures of the record databases in the user's words.
#include <QString>

#include "records/records.h"
#include "services/services.h"

namespace records {

// An empty fault text leaves the message as it is, with no trailing line break; otherwise the
// cause follows on its own line after "\r\n".
std::string with_cause(const std::string& message, const common::Failure& failure) {
    const std::string cause = common::fault_text(failure.fault);
    return cause.empty() ? message : message + "\r\n" + cause;
}

std::string database_label_of_file(const std::string& path) {
    // Only the part after the last '/' is compared, so a path that uses other separators is
    // matched whole and, when no file has that name, comes back unchanged as its own label.
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const DatabaseFile& file : database_files())
        if (leaf == file.file_name) return file.label;
    return leaf;
}

std::string read_failure_message(const common::Failure& failure) {
    return with_cause(database_label_of_file(failure.file) + "数据库读取失败。", failure);
}

void show_error(const std::string& text, QWidget* parent) {
    services::current().message_box(QString::fromStdString(text), QStringLiteral("错误"), services::MsgIcon::Error,
                                    services::MsgButtons::Ok, parent);
}

}  // namespace records
