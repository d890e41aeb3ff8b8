#pragma once
// The client's settings: built-in defaults, overridden by an optional hhbj.ini
// (plain key=value lines) in the working directory.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace hh {

class AppSettings {
public:
    AppSettings();                                   // every key at its default
    static AppSettings load(const QString& ini_path); // a missing file gives the defaults
    static QStringList keys();                       // every known key, in README order
    static QString default_value(const QString& key);

    QString value(const QString& key) const;         // unknown key: empty
    void set(const QString& key, const QString& value);
    // Whether the key was given (by hhbj.ini or set()), rather than left at its default.
    bool is_set(const QString& key) const { return given_.contains(key); }
    // A numeric setting (setting_check.h) as checked: its default when the text is
    // unreadable or out of range.
    qint64 number(const QString& key) const;
    // One message per numeric setting given a value it refused, in key order; each names
    // the setting, its value and the default used instead.
    QStringList problems() const;

    // Convenience for the keys every part reads.
    QString db_password() const { return value("db_password"); }
    // Where hhmd.dat's key comes from: "keyring" (the desktop's, the default) or "setting"
    // (db_password).
    QString db_key_source() const { return value("db_key_source"); }
    QString cipher_key() const { return value("cipher_key"); }
    QString fallback_key() const { return value("fallback_key"); }
    QString account_password() const { return value("account_password"); }
    QString default_ver_token() const { return value("default_ver_token"); }
    QString service_host() const { return value("service_host"); }
    QString version_host() const { return value("version_host"); }
    // PEM file of the certificate authorities an https:// service is checked against;
    // empty: the system's.
    QString ca_file() const { return value("ca_file"); }
    QString browser_command() const { return value("browser_command"); }
    long connect_timeout_s() const { return long(number("connect_timeout")); }
    long stall_timeout_s() const { return long(number("stall_timeout")); }
    long download_timeout_s() const { return long(number("download_timeout")); }
    qint64 picture_max_bytes() const { return number("picture_max_bytes"); }
    qint64 page_max_bytes() const { return number("page_max_bytes"); }
    // How large the picture folder may grow before the least recently used go.
    qint64 picture_cache_bytes() const { return number("picture_cache_mb") * 1024 * 1024; }
    // Minutes between price-drop checks; 0 turns them off, anything refused gives 60.
    long watch_minutes() const { return long(number("watch_minutes")); }
    // "22:00-07:00": no notices between the two local times; empty: none held back.
    QString quiet_hours() const { return value("quiet_hours"); }

private:
    QMap<QString, QString> values_;
    QSet<QString> given_;
};

} // namespace hh
