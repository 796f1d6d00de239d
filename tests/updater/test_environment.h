#pragma once
// The settings the update code reads from the environment, pointed at a test
// server and a private temporary folder for the length of one test and then
// put back.
#include <sys/stat.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

namespace updatetest {

class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.c_str(), *it->second);
            else
                qunsetenv(it->first.c_str());
        }
    }
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                  : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<QByteArray>>> saved_;
};

// Points the maker's host at server_root, the private temporary folder at a
// fresh folder of mode 0700 and clears MERVO_HOME_PAGE.
struct UpdateEnvironment {
    explicit UpdateEnvironment(const std::string& server_root) {
        ::chmod(temporary.path().toLocal8Bit().constData(), 0700);
        environment.set("XDG_RUNTIME_DIR", temporary.path().toLocal8Bit());
        environment.set("MERVO_UPDATE_HOST", QByteArray::fromStdString(server_root));
        environment.unset("MERVO_HOME_PAGE");
    }
    // The version file's local copy.
    std::string local_copy() const { return temporary.path().toStdString() + "/mervo_update.ini"; }

    QTemporaryDir temporary;
    ScopedEnvironment environment;
};

}  // namespace updatetest
