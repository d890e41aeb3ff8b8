/*
 * Stores and fetches the notice mail password under one keyring name. A non-empty setting is
 * returned without asking the keyring.
 */
#include "settings/mail_password.h"

#include "platform/secret_store.h"

namespace hh {

QString keep_mail_password(const QString& password)
{
    const QString problem = SecretStore::store(QLatin1String(kMailPasswordName),
                                               QStringLiteral("禾禾比价软件 通知邮件密码"), password.toUtf8());
    // An empty problem means the password was stored; otherwise the keyring's reason is wrapped in
    // a message for the user.
    return problem.isEmpty() ? QString() : QStringLiteral("钥匙环不可用：%1").arg(problem);
}

QString mail_password(const QString& from_setting)
{
    if (!from_setting.isEmpty())
        return from_setting;
    const SecretLookup kept = SecretStore::lookup(QLatin1String(kMailPasswordName));
    // Any status other than Found gives an empty password.
    return kept.status == SecretLookup::Found ? QString::fromUtf8(kept.secret) : QString();
}

} // namespace hh
