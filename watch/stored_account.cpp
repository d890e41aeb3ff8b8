/*
 * Reads the stored account without changing anything. It takes the name and password ciphertexts
 * from the first settings row and deciphers each with the settings' cipher key and fallback key,
 * trimming control characters. It returns nullopt when there is no row, when either stored field
 * is empty, or when the deciphered name is empty.
 */
#include "watch/stored_account.h"

#include "settings/app_settings.h"
#include "settings/settings_row.h"
#include "settings/text_cipher.h"
#include "store/rows.h"
#include "store/settings_table.h"

namespace hh {

std::optional<StoredAccount> stored_account(Database& db, const AppSettings& settings)
{
    namespace t = settings_table;
    // limit 1: only the first settings row is read.
    const auto rows = select_rows(
        db, QStringLiteral("select %1, %2 from %3 limit 1").arg(t::account_user, t::account_password, t::name));
    if (rows.isEmpty())
        return std::nullopt;
    const QString user = rows.first()[0].toString();
    const QString password = rows.first()[1].toString();
    // The client asks for a new account unless both are stored; so does this.
    if (user.isEmpty() || password.isEmpty())
        return std::nullopt;
    auto decipher = [&](const QString& field) {
        return trim_controls(decrypt_str(field, settings.cipher_key(), settings.fallback_key()));
    };
    StoredAccount account{decipher(user), decipher(password)};
    // Only the deciphered name is checked; an account is refused when the name deciphers to
    // nothing.
    if (account.user.isEmpty())
        return std::nullopt;
    return account;
}

} // namespace hh
