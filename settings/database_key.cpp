/*
 * Supplies the key for hhmd.dat: either db_password alone, or a random 32-byte key kept as hex in
 * the desktop keyring and made on first use under a per-user file lock. prepare_database_key
 * starts working out the key, and open_database opens the file with it. When only the password
 * opens the file, open_database rekeys it to the keyring's key once and reopens it. Problems come
 * back as a fault or a one-time notice, and only the wrapper that builds its own key throws.
 */
#include "settings/database_key.h"

#include "platform/secret_store.h"
#include "platform/temp_path.h"
#include "settings/app_settings.h"
#include "store/rekey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hh {
namespace {

constexpr int kKeyBytes = 32;

bool is_key(const QByteArray& hex)
{
    // A key is exactly 64 hex characters that raw_key_statement accepts; any other value is
    // refused.
    return hex.size() == 2 * kKeyBytes && !raw_key_statement(hex).isEmpty();
}

// Holds a lock on a per-user file while the key is made, so two programs starting at once
// (the client and the watcher) do not each store a key of their own: the second finds
// the first one's.
class KeyMakingLock {
public:
    KeyMakingLock()
    {
        const QString folder = get_temp_path();
        // With no temp folder or a failed open, no lock is held, and the key is made without one.
        if (folder.isEmpty())
            return;
        fd_ = ::open(QFile::encodeName(folder + QStringLiteral("hhbj-key.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~KeyMakingLock()
    {
        // Closing the descriptor releases the flock; the lock file itself is left in place.
        if (fd_ >= 0)
            ::close(fd_);
    }
    KeyMakingLock(const KeyMakingLock&) = delete;
    KeyMakingLock& operator=(const KeyMakingLock&) = delete;

private:
    int fd_ = -1;
};

KeptKey from_lookup(const SecretLookup& found)
{
    // An unavailable keyring passes its own problem on. A found value that is not a key is
    // reported rather than replaced, since only a missing item leads to making a new key.
    if (found.status == SecretLookup::Unavailable)
        return {{}, found.problem};
    if (!is_key(found.secret))
        return {{}, QStringLiteral("密钥环中的 %1 项不是 64 位十六进制密钥").arg(QLatin1String(kDatabaseKeyName))};
    return {found.secret, {}};
}

QString file_name(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool uses_keyring(const AppSettings& settings)
{
    return settings.db_key_source().trimmed().compare(QLatin1String("setting"), Qt::CaseInsensitive) != 0;
}

KeptKey keyring_database_key()
{
    const QString name = QLatin1String(kDatabaseKeyName);
    SecretLookup found = SecretStore::lookup(name);
    // The first lookup takes no lock, so the usual case, a key already stored, never waits on
    // another program.
    if (found.status != SecretLookup::Missing)
        return from_lookup(found);
    const KeyMakingLock lock;
    // Looked up again under the lock, because another program may have stored its key between the
    // first lookup and taking the lock.
    found = SecretStore::lookup(name);
    if (found.status != SecretLookup::Missing)
        return from_lookup(found);
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, kKeyBytes) != 1)
        return {{}, QStringLiteral("无法生成随机密钥")};
    // The 32 random bytes become 64 lower-case hex characters, the form is_key checks.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), kKeyBytes).toHex();
    const QString refused = SecretStore::store(name, QStringLiteral("禾禾比价软件数据库 hhmd.dat 的密钥"), hex);
    if (!refused.isEmpty())
        return {{}, refused};
    // What the keyring gives back is the key from now on, not what was handed to it.
    found = SecretStore::lookup(name);
    // A store that reported success but then yields nothing is treated as a failure rather than
    // using a key the keyring lacks.
    if (found.status == SecretLookup::Missing)
        return {{}, QStringLiteral("密钥环没有保存密钥")};
    return from_lookup(found);
}

PreparedKey prepare_database_key(const QString& path, const AppSettings& settings)
{
    // With the setting source, no keyring callback is passed, so only the password is tried.
    if (!uses_keyring(settings))
        return PreparedKey::start(path, settings.db_password());
    return PreparedKey::start(path, settings.db_password(), &keyring_database_key);
}

OpenedDatabase open_database(const QString& path, const AppSettings& settings, PreparedKey& prepared)
{
    OpenedDatabase out;
    const QString password = settings.db_password();
    // One open with the password and whatever key the prepared lookup gave; its outcome chooses
    // the steps below.
    out.db = Database::open_checked(path, password, out.fault, &prepared);
    const KeptKey kept = prepared.kept_key();
    if (!uses_keyring(settings))
        return out;
    // With no key from the keyring, a fault gains a hint to start in a desktop session, while a
    // file that did open gets a notice that it stays keyed with the password.
    if (kept.hex.isEmpty()) {
        const QString why = kept.problem.isEmpty() ? QStringLiteral("没有应答") : kept.problem;
        if (out.fault) {
            out.fault->message += QStringLiteral("\n系统密钥环不可用（%1）：若这个数据库已改用密钥环中的密钥加密，"
                                                 "请在能使用密钥环的桌面会话中启动本程序。")
                                      .arg(why);
        } else {
            out.notice = QStringLiteral("系统密钥环不可用（%1），数据库 %2 仍用 hhbj.ini 中 db_password 设定的密码加密。")
                             .arg(why, file_name(path));
        }
        return out;
    }
    if (out.fault) {
        // Only an unreadable file gets the note that both keys were tried; other fault kinds keep
        // their message.
        if (out.fault->kind == DatabaseFault::Kind::Unreadable)
            out.fault->message += QStringLiteral("\n（本程序先用系统密钥环中的密钥，再用 db_password 设定的密码，都打不开它。）");
        return out;
    }
    if (!out.db->keyed_with_password())
        return out;
    // Only the password opens it: it moves to the keyring's key now, once.
    out.db.reset();
    // The handle is dropped first so rekey_file works on a file nothing here holds open.
    const QString refused = rekey_file(path, password, kept.hex);
    // After a successful rekey, only the keyring's key is offered. If rekeying was refused, the
    // password is prepared again and the next start takes this path once more.
    PreparedKey reopen = refused.isEmpty() ? PreparedKey::kept(kept.hex) : PreparedKey::start(path, password);
    // A failure here leaves db null with a fault set, just as the first open does.
    out.db = Database::open_checked(path, password, out.fault, &reopen);
    if (!refused.isEmpty())
        out.notice = QStringLiteral("数据库 %1 暂时还用 db_password 设定的密码加密，下次启动时再改用系统密钥环中的密钥（%2）。")
                         .arg(file_name(path), refused);
    return out;
}

std::unique_ptr<Database> open_database(const QString& path, const AppSettings& settings, QString* notice)
{
    PreparedKey prepared = prepare_database_key(path, settings);
    OpenedDatabase opened = open_database(path, settings, prepared);
    // Any fault becomes a StoreError carrying its message; the notice is handed out only when the
    // caller asked for it.
    if (opened.fault)
        throw StoreError(opened.fault->message.toStdString());
    if (notice)
        *notice = opened.notice;
    return std::move(opened.db);
}

} // namespace hh
