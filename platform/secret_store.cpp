#include "platform/secret_store.h"

// glib names a member "signals", which Qt defines as a keyword; nothing here uses Qt's.
#undef signals
#include <libsecret/secret.h>

#include <memory>

namespace hh {
namespace {

const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        "org.hhbj.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &kSchema;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct SecretFree {
    void operator()(gchar* s) const { secret_password_free(s); }
};
using Secret = std::unique_ptr<gchar, SecretFree>;

QString problem_of(const GError* error)
{
    return error ? QString::fromUtf8(error->message) : QStringLiteral("the keyring refused");
}

} // namespace

SecretLookup SecretStore::lookup(const QString& name)
{
    SecretLookup result;
    const QByteArray item = name.toUtf8();
    GError* raw_error = nullptr;
    Secret secret(secret_password_lookup_sync(schema(), nullptr, &raw_error, "application", "hhbj", "name",
                                              item.constData(), nullptr));
    const Error error(raw_error);
    if (error) {
        result.problem = problem_of(error.get());
        return result;
    }
    if (!secret) {
        result.status = SecretLookup::Missing;
        return result;
    }
    result.status = SecretLookup::Found;
    result.secret = QByteArray(secret.get());
    return result;
}

QString SecretStore::store(const QString& name, const QString& label, const QByteArray& secret)
{
    const QByteArray item = name.toUtf8();
    const QByteArray shown = label.toUtf8();
    GError* raw_error = nullptr;
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, shown.constData(),
                                                       secret.constData(), nullptr, &raw_error, "application",
                                                       "hhbj", "name", item.constData(), nullptr);
    const Error error(raw_error);
    return stored && !error ? QString() : problem_of(error.get());
}

QString SecretStore::remove(const QString& name)
{
    const QByteArray item = name.toUtf8();
    GError* raw_error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &raw_error, "application", "hhbj", "name", item.constData(),
                               nullptr);
    const Error error(raw_error);
    return error ? problem_of(error.get()) : QString();
}

} // namespace hh
