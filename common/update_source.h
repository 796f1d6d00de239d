#pragma once
// Where and how the maker publishes its versions. The main program's update
// check and the updater Vantrel both read the version file; this header is
// what the two share about it.
//
// The version file "update.ini" lies on the maker's web server under
// "/mervo_zedozo/update.ini"; its local copy, written anew by every fetch, is
// "mervo_update.ini" in the user's private temporary folder. It is a GBK INI
// file read one value at a time with the settings reader, section 升级信息.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>

#include "common/datetime.h"
#include "common/single_instance.h"

namespace updates {

// The maker's web server when MERVO_UPDATE_HOST does not name another.
inline constexpr const char* kDefaultMakerHost = "https://www.mervo.example";
inline constexpr const char* kVersionFileAddressPath = "/mervo_zedozo/update.ini";
inline constexpr const char* kLocalVersionFileName = "mervo_update.ini";

// The version file.
inline constexpr const char* kPublishedSection = "升级信息";
inline constexpr const char* kVersionKey = "升级版本";
inline constexpr const char* kChangeLogAddressKey = "升级日志地址";
inline constexpr const char* kSetupAddressKey = "升级地址";
inline constexpr const char* kAutomaticKey = "是否自动升级";
// The installed (or last ignored) version in the settings file.
inline constexpr const char* kInstalledSection = "升级相关";

// The three programs of the program folder, by file name.
inline constexpr const char* kMainProgramName = "mervo病例管理系统";
inline constexpr const char* kUpdaterProgramName = "Vantrel";
inline constexpr const char* kPhraseManagerProgramName = "Ombrel";

// True for an http or https address with a host: the only kind of address
// that is fetched or handed to the desktop.
inline bool is_web_address(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
inline bool is_web_address(const std::string& address) { return is_web_address(QString::fromStdString(address)); }

// The maker's web server, without a trailing "/": MERVO_UPDATE_HOST when it is
// an http(s) address without query or fragment, else the built-in one.
inline QString maker_host() {
    QString host = qEnvironmentVariable("MERVO_UPDATE_HOST").trimmed();
    const QUrl url(host, QUrl::StrictMode);
    if (!is_web_address(host) || url.hasQuery() || url.hasFragment()) host = QString::fromUtf8(kDefaultMakerHost);
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host;
}

// The host name alone ("www.mervo.example"), as the messages name the web site.
inline QString maker_host_name() { return QUrl(maker_host()).host(); }

// The web server's root: the home page unless MERVO_HOME_PAGE names another.
inline QString default_home_page() { return maker_host() + QLatin1Char('/'); }

// The home page as configured: MERVO_HOME_PAGE when it is set (which need not
// be a web address), else default_home_page().
inline QString configured_home_page() {
    const QString configured = qEnvironmentVariable("MERVO_HOME_PAGE").trimmed();
    return configured.isEmpty() ? default_home_page() : configured;
}

// The maker's home page: MERVO_HOME_PAGE when it is a web address, else the
// web server's root.
inline QString home_page() {
    const QString configured = configured_home_page();
    return is_web_address(configured) ? configured : default_home_page();
}

inline std::string version_file_address() {
    return (maker_host() + QString::fromUtf8(kVersionFileAddressPath)).toStdString();
}

// The user's private temporary folder (mode 0700) with a trailing "/"; empty
// when no safe folder can be had.
inline std::string temporary_folder() {
    const std::string folder = common::user_runtime_folder();
    return folder.empty() ? folder : folder + "/";
}

// Where the version file's local copy goes; empty when there is no safe folder.
inline std::string local_version_file_path() {
    const std::string folder = temporary_folder();
    return folder.empty() ? folder : folder + kLocalVersionFileName;
}

// A version number from its text: full-width digits count as digits, the
// leading number is taken, a text that does not begin with one gives 0.
inline int version_number(const std::string& text) { return common::int_from_text(text); }

}  // namespace updates
