#pragma once
// The enciphered settings row (table xxb, through its owner): read or created at start-up,
// the anonymous account stored from the account page, the affiliate identifiers from the
// version page.
#include "settings/app_settings.h"
#include "settings/session.h"
#include "store/settings_store.h"

#include <QString>

namespace hh {

class Database;
class PageText;

class SettingsRow {
public:
    // The row is read from table xxb of db whenever it is needed.
    SettingsRow(Database& db, const AppSettings& settings, Session& session);

    // Opens the row (creating it when the table is empty), deciphers the version and,
    // when both are stored, the account. Returns true when an account must be requested.
    bool open_and_read();
    // Deciphers the stored identifiers; returns true when the version page must be requested.
    bool read_affiliates();

    // Reads the account page (the answer to the account request, and nothing else): the
    // name after "<BODY>" on one of its first four lines. Only a name that looks like
    // one is stored, with a password of its own; a page that did not come from the
    // server stores nothing. Returns true when an account was stored.
    bool read_account_page(const PageText& page, bool from_server);
    // Reads a version page; returns true when a pair of identifiers was stored.
    bool read_version_page(const PageText& page, bool from_server);

    // 1 to 32 letters, digits and underscores: what the service hands out.
    static bool plausible_user_name(const QString& name);
    // A password for a new account: the account_password setting when it is given,
    // otherwise 12 letters and digits from the system's random source.
    QString new_account_password() const;

    // " 禾禾比价软件 V1.0" for a two-character version text, else " 禾禾比价软件".
    static QString title_for(const QString& ver_text);

private:
    QString decipher(const QString& stored) const;
    QString encipher(const QString& text) const;

    SettingsStore store_;
    const AppSettings& settings_;
    Session& session_;
};

// Blanks and control characters removed from both ends.
QString trim_controls(const QString& text);

struct VersionPair {
    QString pid;
    QString union_id;
};
// The identifiers of a line holding "AAA=", cut between the markers as positions give them.
VersionPair cut_version_line(const QString& line);

} // namespace hh
