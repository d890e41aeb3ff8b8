/*
 * Holds the client's settings as a map from key to text, seeded from a fixed default table and
 * then overridden by lines read from an ini file. A separate set records which keys were given, so
 * problems() reports only values the user wrote. Numeric values are read through check_setting.
 */
#include "app_settings.h"

#include "settings/setting_check.h"

#include <QFile>
#include <QTextStream>

namespace hh {
namespace {

// One entry of the default table; the table's order is the order keys() returns and problems()
// reports in.
struct Default {
    const char* key;
    const char* value;
};

// The cipher keys, the database password, the account password and the version token
// keep already stored data readable, so their defaults never change.
const Default kDefaults[] = {
    {"db_password", "tqzbmvej19871224"},
    {"db_key_source", "keyring"},
    {"cipher_key", "KPTmvaR6071HBQXNCC9Y807191gtrmhzzpqc561"},
    {"fallback_key", "Quill Drape"},
    {"account_password", "pldox"},
    {"default_ver_token", "5AC0A094"},
    {"service_host", "127.0.0.1:18080"},
    {"ca_file", ""},
    {"version_host", "127.0.0.1:18080"},
    {"connect_timeout", "10"},
    {"stall_timeout", "20"},
    {"download_timeout", "60"},
    {"picture_max_bytes", "5242880"},
    {"page_max_bytes", "5242880"},
    {"picture_cache_mb", "512"},
    {"browser_command", ""},
    {"watch_minutes", "60"},
    {"quiet_hours", ""},
    {"webhook_url", ""},
    {"webhook_body", "{summary}\\n{body}\\n{link}"},
    {"webhook_content_type", "text/plain; charset=utf-8"},
    {"mail_server", ""},
    {"mail_port", "587"},
    {"mail_starttls", "1"},
    {"mail_user", ""},
    {"mail_password", ""},
    {"mail_from", ""},
    {"mail_to", ""},
    {"directory_host", "www.hao123.com"},
    {"taobao_host", "www.taobao.com"},
    {"tmall_host", "www.tmall.com"},
    {"jd_click_host", "click.union.jd.com"},
    {"jd_home", "http://www.jd.com/"},
    {"dangdang_host", "union.dangdang.com"},
    {"dangdang_home", "http://www.dangdang.com"},
    {"amazon_host", "www.amazon.cn"},
    {"vancl_host", "www.vancl.com"},
    {"suning_host", "union.suning.com"},
    {"suning_home", "http://www.suning.com"},
    {"yihaodian_host", "www.yhd.com"},
    {"entry_pid_taobao", "mm_10000001_0_0"},
    {"entry_union_jd", "100001"},
    {"entry_from_dangdang", "P-100001"},
    {"entry_tag_amazon", "hhbj-23"},
    {"entry_source_vancl", "hhbj"},
    {"entry_user_suning", "100001"},
    {"entry_tracker_yihaodian", "100001"},
};

} // namespace

// Every table key is present after construction, so value() returns empty for a known key only
// when its default is empty.
AppSettings::AppSettings()
{
    for (const auto& d : kDefaults)
        values_.insert(QString::fromLatin1(d.key), QString::fromUtf8(d.value));
}

QStringList AppSettings::keys()
{
    QStringList out;
    for (const auto& d : kDefaults)
        out << QString::fromLatin1(d.key);
    return out;
}

// A linear scan of the table. An unknown key gives an empty string, the same as a known key whose
// default is empty.
QString AppSettings::default_value(const QString& key)
{
    for (const auto& d : kDefaults)
        if (key == QLatin1String(d.key))
            return QString::fromUtf8(d.value);
    return {};
}

AppSettings AppSettings::load(const QString& ini_path)
{
    AppSettings s;
    QFile f(ini_path);
    // A file that cannot be opened leaves every default in place and marks nothing as given.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString trimmed = line.trimmed();
        // Comments are recognised only at the first non-blank character, so a '#' later in a line
        // stays part of the value.
        if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith(';'))
            continue;
        // The key ends at the first '=', and later ones stay in the value, so "a = b=c" sets a to
        // "b=c". A line with no '=' or an empty left side is skipped.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        // Any key is stored, including one the table lacks; a repeated key keeps its last value.
        s.set(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return s;
}

QString AppSettings::value(const QString& key) const
{
    return values_.value(key);
}

void AppSettings::set(const QString& key, const QString& value)
{
    values_.insert(key, value);
    given_.insert(key);
}

qint64 AppSettings::number(const QString& key) const
{
    // The current text is checked, not the default, so a key set to bad text still yields the
    // checked result.
    return check_setting(key, values_.value(key)).value;
}

QStringList AppSettings::problems() const
{
    QStringList out;
    for (const auto& d : kDefaults) {
        const QString key = QString::fromLatin1(d.key);
        // Keys without a range are not numeric and are skipped, and so are keys left at their
        // default. Only table keys are visited, so unknown keys from the file are never reported.
        if (!setting_range(key) || !given_.contains(key))
            continue;
        const CheckedSetting checked = check_setting(key, values_.value(key));
        if (!checked.ok())
            out << checked.problem;
    }
    return out;
}

} // namespace hh
