#pragma once
// The one owner of table xxb, the single settings row: read as one typed value, made
// when the table is empty, its account and affiliate identifiers written when the service
// gives them. Every field holds enciphered text, which this owner neither reads nor makes.
// Every statement is built from the table's field names, every value bound.
#include <QString>

namespace hh {

class Database;

// The settings row as stored (enciphered); an empty text is a field that holds nothing.
struct StoredSettings {
    QString version;
    QString account_user;
    QString account_password;
    QString affiliate_pid;
    QString affiliate_union;
};

class SettingsStore {
public:
    explicit SettingsStore(Database& db) : db_(db) {}

    // The row; when the table has none, one is stored first holding only version.
    StoredSettings read_or_create(const QString& version);
    // The row as stored now; all empty when there is none.
    StoredSettings read() const;

    // Store the enciphered account, or identifiers, into the row (the first, should another
    // program have stored more than one).
    void set_account(const QString& user, const QString& password);
    void set_affiliates(const QString& pid, const QString& union_id);

private:
    void set_pair(QLatin1String first_field, const QString& first, QLatin1String second_field, const QString& second);

    Database& db_;
};

} // namespace hh
