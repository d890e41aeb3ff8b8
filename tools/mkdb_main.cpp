// hhbj-mkdb: makes the empty hhmd.dat that is shipped beside the client.
#include "settings/app_settings.h"
#include "settings/database_key.h"
#include "store/database.h"
#include "store/prepared_key.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

// The usage text goes to standard output for --help, and to standard error beside a usage error,
// which then exits with 2.
void usage(FILE* out)
{
    std::fputs("usage: hhbj-mkdb FILE [--no-keyring | --password-file PWFILE]\n"
               "       hhbj-mkdb --check FILE [--password-file PWFILE]\n"
               "Creates FILE as a new encrypted database with the client's tables.\n"
               "Refuses to overwrite an existing FILE.\n"
               "  --check        only checks FILE as the client does at start (reads it, writes nothing);\n"
               "                 exit status 0 when it can be used, 1 with the reason otherwise\n"
               "The key is the one the client keeps in the desktop's keyring (made there when missing),\n"
               "unless hhbj.ini here sets db_key_source=setting, no keyring answers, or --password-file is\n"
               "given: then the password keys it.\n"
               "  --no-keyring   key with the password, e.g. for a template that every user copies\n"
               "                 (the client moves a user's copy to the keyring's key at its first start)\n"
               "  --password-file PWFILE\n"
               "                 key with the password on the first line of PWFILE, or of standard input\n"
               "                 when PWFILE is - (default: db_password of hhbj.ini here, else the built-in\n"
               "                 one). A password is never taken on the command line, which other users\n"
               "                 can read.\n"
               "  --help         shows this text\n",
               out);
}

// The first line of the file, or of standard input for "-", without its line end;
// nullopt, having said why, when it cannot be read or is empty.
std::optional<QString> read_password(const QString& name)
{
    QFile in;
    bool opened = false;
    if (name == "-") {
        opened = in.open(stdin, QIODevice::ReadOnly);
    } else {
        in.setFileName(name);
        opened = in.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        std::fprintf(stderr, "hhbj-mkdb: cannot read the password file %s: %s\n", qPrintable(name),
                     qPrintable(in.errorString()));
        return std::nullopt;
    }
    // Only the first line is read. The loop strips every trailing line end, so "pw\r\n" becomes
    // "pw", and a first line of only "\n" becomes empty and is refused.
    QByteArray line = in.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        std::fprintf(stderr, "hhbj-mkdb: the password file %s holds no password on its first line\n",
                     name == "-" ? "(standard input)" : qPrintable(name));
        return std::nullopt;
    }
    return QString::fromUtf8(line);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Arguments are read left to right, and each case either sets state or exits at once; --help
    // exits 0 only if no earlier argument has already exited with 2.
    QStringList args = QCoreApplication::arguments().mid(1);
    QString file;
    bool check_only = false;
    // The client's db_password as set in hhbj.ini here, else its default: the file opens as shipped.
    const hh::AppSettings settings = hh::AppSettings::load("hhbj.ini");
    QString password = settings.db_password();
    // password_given records that the password came from a file, which turns the keyring off below
    // even when the settings would use it.
    bool password_given = false;
    bool no_keyring = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--check") {
            check_only = true;
        } else if (a == "--no-keyring") {
            no_keyring = true;
        } else if (a == "--password-file") {
            if (i + 1 >= args.size()) {
                std::fputs("hhbj-mkdb: --password-file needs a file, or - for standard input\n", stderr);
                return 2;
            }
            // The value is read as soon as it is parsed, so "--password-file -" consumes standard
            // input then; a second --password-file replaces the first password.
            const auto read = read_password(args[++i]);
            if (!read)
                return 2;
            password = *read;
            password_given = true;
        } else if (a == "--password" || a.startsWith("--password=")) {
            // Said before anything else is looked at, and without the value.
            std::fputs("hhbj-mkdb: --password is not taken: any user can read a command line. Put the password\n"
                       "on the first line of a file only you can read and give --password-file FILE, or pipe it\n"
                       "in with --password-file -, or set db_password in hhbj.ini here.\n",
                       stderr);
            return 2;
        } else if (a.startsWith('-') || !file.isEmpty()) {
            std::fprintf(stderr, "hhbj-mkdb: unexpected argument %s\n", qPrintable(a));
            usage(stderr);
            return 2;
        } else {
            file = a;
        }
    }
    // Without a FILE there is nothing to create or check, so the usage text goes to standard error
    // with exit status 2.
    if (file.isEmpty()) {
        usage(stderr);
        return 2;
    }
    // The keyring's key, as the client uses it.
    QByteArray kept_keying;
    // The keyring is asked only when no password file was given, --no-keyring is absent and the
    // settings choose the keyring; raw_key_statement of the kept key gives the keying used instead
    // of the password.
    if (!password_given && !no_keyring && hh::uses_keyring(settings)) {
        const hh::KeptKey kept = hh::keyring_database_key();
        kept_keying = hh::raw_key_statement(kept.hex);
        // An empty keying means the keyring gave no usable key: the warning carries kept.problem,
        // and the password keys the file instead.
        if (kept_keying.isEmpty())
            std::fprintf(stderr, "hhbj-mkdb: 系统密钥环不可用（%s），使用 db_password 设定的密码。\n",
                         qPrintable(kept.problem));
    }
    if (check_only) {
        // check gets both the password and the keying, and it reports a fault as a returned value
        // rather than by throwing; the fault's own text is printed as it is.
        if (const auto fault = hh::Database::check(file, password, kept_keying)) {
            std::fprintf(stderr, "%s\n", qPrintable(fault->message));
            return 1;
        }
        std::fprintf(stdout, "%s: OK\n", qPrintable(file));
        return 0;
    }
    // Creation failures, an existing FILE among them, come back as exceptions and end with status
    // 1; status 2 is kept for argument errors.
    try {
        if (kept_keying.isEmpty())
            hh::Database::create(file, password);
        else
            hh::Database::create_keyed(file, kept_keying);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hhbj-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
