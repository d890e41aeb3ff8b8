#pragma once
// The password of the mail account notices go out through. The preferences window keeps
// it in the desktop's keyring (item mail_password) where one answers, so hhbj.ini holds no
// secret; where none does it stays the mail_password setting, as a hand-edited file may
// also have it. The setting, when given, wins: it is what the user wrote last by hand.
//
// Both calls may talk to the session bus and wait for the keyring to be unlocked: call them
// off the window's thread.
#include <QString>

namespace hh {

// `secret-tool lookup application hhbj name mail_password` reads it from a shell.
inline constexpr char kMailPasswordName[] = "mail_password";

// Keeps the password in the keyring, replacing the one there. Empty when kept; otherwise
// why not, in the user's words, and the caller keeps it in the setting instead.
QString keep_mail_password(const QString& password);

// The password to log in with: the setting's when it holds one, else the keyring's; empty
// when neither has one.
QString mail_password(const QString& from_setting);

} // namespace hh
