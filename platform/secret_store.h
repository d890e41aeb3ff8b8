#pragma once
// Named secrets of this program kept in the desktop's keyring, through the freedesktop
// Secret Service (libsecret). One item per name, found by the attributes
// application=hhbj and name=NAME, so `secret-tool lookup application hhbj name NAME`
// reads one from a shell.
//
// Every call talks to the session bus and may wait for the keyring to be unlocked by the
// user: call it off the window's thread. A desktop without the service (no session bus,
// no keyring daemon, a locked keyring the user declined to unlock) is an answer, not an
// error: the caller keeps working without the keyring.
#include <QByteArray>
#include <QString>

namespace hh {

struct SecretLookup {
    enum Status {
        Found,        // secret holds it
        Missing,      // the keyring answered and holds no such item
        Unavailable,  // no keyring to ask; problem says why
    };
    Status status = Unavailable;
    QByteArray secret;
    QString problem;
};

class SecretStore {
public:
    // The secret stored under name.
    static SecretLookup lookup(const QString& name);
    // Stores secret under name with a label the keyring's window shows, replacing an item of
    // that name. An empty result means stored; otherwise it says why not.
    static QString store(const QString& name, const QString& label, const QByteArray& secret);
    // Removes the item of that name, if any. An empty result means gone.
    static QString remove(const QString& name);
};

} // namespace hh
