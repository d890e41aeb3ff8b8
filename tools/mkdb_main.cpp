// hhbj-mkdb: makes the empty hhmd.dat that is shipped beside the client.
#include "settings/app_settings.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

void usage(FILE* out)
{
    std::fputs("usage: hhbj-mkdb FILE [--password PW]\n"
               "       hhbj-mkdb --check FILE [--password PW]\n"
               "Creates FILE as a new encrypted database with the client's tables.\n"
               "Refuses to overwrite an existing FILE.\n"
               "  --check        only checks FILE as the client does at start (reads it, writes nothing);\n"
               "                 exit status 0 when it can be used, 1 with the reason otherwise\n"
               "  --password PW  the database password (default: db_password of hhbj.ini here, else the built-in one)\n"
               "  --help         shows this text\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString file;
    bool check_only = false;
    // The client's db_password as set in hhbj.ini here, else its default: the file opens as shipped.
    QString password = hh::AppSettings::load("hhbj.ini").db_password();
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--check") {
            check_only = true;
        } else if (a == "--password") {
            if (i + 1 >= args.size()) {
                std::fputs("hhbj-mkdb: --password needs a value\n", stderr);
                return 2;
            }
            password = args[++i];
        } else if (a.startsWith("--password=")) {
            password = a.mid(int(sizeof("--password=")) - 1);
        } else if (a.startsWith('-') || !file.isEmpty()) {
            std::fprintf(stderr, "hhbj-mkdb: unexpected argument %s\n", qPrintable(a));
            usage(stderr);
            return 2;
        } else {
            file = a;
        }
    }
    if (file.isEmpty()) {
        usage(stderr);
        return 2;
    }
    if (check_only) {
        if (const auto fault = hh::Database::check(file, password)) {
            std::fprintf(stderr, "%s\n", qPrintable(fault->message));
            return 1;
        }
        std::fprintf(stdout, "%s: OK\n", qPrintable(file));
        return 0;
    }
    try {
        hh::Database::create(file, password);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hhbj-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
