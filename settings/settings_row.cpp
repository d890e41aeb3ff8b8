#include "settings_row.h"

#include "platform/page_text.h"
#include "settings/text_cipher.h"
#include "store/query.h"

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

SettingsRow::SettingsRow(Query& qry2, const AppSettings& settings, Session& session)
    : qry2_(qry2), settings_(settings), session_(session)
{
}

QString SettingsRow::decipher(const QString& field) const
{
    return trim_controls(decrypt_str(qry2_.field_text(field), settings_.cipher_key(), settings_.fallback_key()));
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
    qry2_.set_sql(QStringLiteral("select * from xxb"));
    qry2_.open();
    if (qry2_.record_count() == 0) {
        qry2_.append();
        qry2_.set_field("ver", settings_.default_ver_token());
        qry2_.post();
    }
    qry2_.first();
    session_.ver_text = decipher("ver");
    if (qry2_.field_text("u").isEmpty() || qry2_.field_text("p").isEmpty())
        return true;
    session_.acct_user = decipher("u");
    session_.acct_pass = decipher("p");
    return false;
}

bool SettingsRow::read_affiliates()
{
    qry2_.first();
    if (qry2_.field_text("a").isEmpty() || qry2_.field_text("b").isEmpty())
        return true;
    session_.aff_pid = decipher("a");
    session_.aff_union = decipher("b");
    return false;
}

bool SettingsRow::account_step(const QString& line, int n, bool from_server)
{
    if (!session_.account_pending || n >= 4 || !line.contains(QLatin1String("<BODY>")))
        return false;
    qry2_.first();
    if (!qry2_.field_text("u").isEmpty() && !qry2_.field_text("p").isEmpty())
        return false;
    const QString name = trim_controls(line.mid(6));
    // Storing our own error page or an empty name would lose the account for good:
    // the client never asks again once the row holds one.
    if (!from_server || name.isEmpty())
        return false;
    qry2_.edit();
    qry2_.set_field("u", encipher(name));
    qry2_.set_field("p", encipher(settings_.account_password()));
    qry2_.post();
    session_.acct_user = decipher("u");
    session_.acct_pass = decipher("p");
    return true;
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
        qry2_.first();
        if (!qry2_.field_text("a").isEmpty() && !qry2_.field_text("b").isEmpty())
            continue;
        const VersionPair pair = cut_version_line(line);
        const QString pid = trim_controls(pair.pid);
        const QString union_id = trim_controls(pair.union_id);
        // A pair with an empty identifier counts as not received: the page is asked
        // for again at the next start instead of storing a useless empty value for good.
        if (pid.isEmpty() || union_id.isEmpty())
            continue;
        qry2_.edit();
        qry2_.set_field("a", encipher(pid));
        qry2_.set_field("b", encipher(union_id));
        qry2_.post();
        session_.aff_pid = decipher("a");
        session_.aff_union = decipher("b");
        stored = true;
    }
    return stored;
}

} // namespace hh
