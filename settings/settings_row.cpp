#include "settings_row.h"

#include "platform/page_text.h"
#include "settings/text_cipher.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace hh {

QString trim_controls(const QString& text)
{
    int b = 0;
    int e = int(text.size());
    while (b < e && text[b].unicode() <= ' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

VersionPair cut_version_line(const QString& line)
{
    // Positions counted from 1 with 0 for absent, as the page format is defined.
    const int pa = int(line.indexOf(QLatin1String("AAA="))) + 1;
    const int pb = int(line.indexOf(QLatin1String("BBB="))) + 1;
    const int pc = int(line.indexOf(QLatin1String("CCC="))) + 1;
    auto cut = [&](int start1, int length) {
        if (length <= 0 || start1 < 1 || start1 > line.size())
            return QString();
        return line.mid(start1 - 1, length);
    };
    return {cut(pa + 4, pb - pa - 4), cut(pb + 4, pc - pb - 4)};
}

namespace {

// Whether the row holds a value in both fields.
bool holds(const QString& first, const QString& second)
{
    return !first.isEmpty() && !second.isEmpty();
}

} // namespace

SettingsRow::SettingsRow(Database& db, const AppSettings& settings, Session& session)
    : store_(db), settings_(settings), session_(session)
{
}

QString SettingsRow::decipher(const QString& stored) const
{
    return trim_controls(decrypt_str(stored, settings_.cipher_key(), settings_.fallback_key()));
}

QString SettingsRow::encipher(const QString& text) const
{
    return encrypt_str(text, settings_.cipher_key(), settings_.fallback_key());
}

QString SettingsRow::title_for(const QString& ver_text)
{
    QString title = QStringLiteral(" 禾禾比价软件");
    if (ver_text.size() == 2)
        title += QStringLiteral(" V") + ver_text[0] + QLatin1Char('.') + ver_text[1];
    return title;
}

bool SettingsRow::open_and_read()
{
    const StoredSettings row = store_.read_or_create(settings_.default_ver_token());
    session_.ver_text = decipher(row.version);
    if (!holds(row.account_user, row.account_password))
        return true;
    session_.acct_user = decipher(row.account_user);
    session_.acct_pass = decipher(row.account_password);
    return false;
}

bool SettingsRow::read_affiliates()
{
    const StoredSettings row = store_.read();
    if (!holds(row.affiliate_pid, row.affiliate_union))
        return true;
    session_.aff_pid = decipher(row.affiliate_pid);
    session_.aff_union = decipher(row.affiliate_union);
    return false;
}

bool SettingsRow::plausible_user_name(const QString& name)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
    return shape.match(name).hasMatch();
}

QString SettingsRow::new_account_password() const
{
    if (settings_.is_set(QStringLiteral("account_password")))
        return settings_.account_password();
    // Without a password of its own, anyone who guesses a name could list its favourites.
    static const QLatin1String alphabet("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    QString password;
    for (int i = 0; i < 12; ++i)
        password += QChar(alphabet[int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))]);
    return password;
}

bool SettingsRow::read_account_page(const PageText& page, bool from_server)
{
    // Our own error page must not become an account: the client never asks again
    // once the row holds one.
    if (!from_server)
        return false;
    for (int n = 0; n < 4; ++n) {
        const QString line = page.page_line(n);
        const int body = int(line.indexOf(QLatin1String("<BODY>")));
        if (body < 0)
            continue;
        if (const StoredSettings row = store_.read(); holds(row.account_user, row.account_password))
            return false;
        // The body holds the name alone; the page's own closing tags may share its line.
        QString name = line.mid(body + 6);
        const int close = int(name.indexOf(QLatin1String("</BODY>")));
        if (close >= 0)
            name.truncate(close);
        name = trim_controls(name);
        // Anything else (markup, blanks, an error text) would be one name shared by
        // every client that got it: nothing is stored, and the next start asks again.
        if (!plausible_user_name(name))
            return false;
        const QString user = encipher(name);
        const QString password = encipher(new_account_password());
        store_.set_account(user, password);
        session_.acct_user = decipher(user);
        session_.acct_pass = decipher(password);
        return true;
    }
    return false;
}

bool SettingsRow::read_version_page(const PageText& page, bool from_server)
{
    if (!from_server)
        return false;
    bool stored = false;
    for (int i = 0; i < page.line_count(); ++i) {
        const QString line = page.page_line(i);
        if (!line.contains(QLatin1String("AAA=")))
            continue;
        if (const StoredSettings row = store_.read(); holds(row.affiliate_pid, row.affiliate_union))
            continue;
        const VersionPair pair = cut_version_line(line);
        const QString pid = trim_controls(pair.pid);
        const QString union_id = trim_controls(pair.union_id);
        // A pair with an empty identifier counts as not received: the page is asked
        // for again at the next start instead of storing a useless empty value for good.
        if (pid.isEmpty() || union_id.isEmpty())
            continue;
        const QString stored_pid = encipher(pid);
        const QString stored_union = encipher(union_id);
        store_.set_affiliates(stored_pid, stored_union);
        session_.aff_pid = decipher(stored_pid);
        session_.aff_union = decipher(stored_union);
        stored = true;
    }
    return stored;
}

} // namespace hh
