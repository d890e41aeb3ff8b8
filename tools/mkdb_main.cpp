// hhbj-mkdb: makes the empty hhmd.dat that is shipped beside the client.
#include "store/database.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

// The client's built-in db_password, so a file made without --password opens as shipped.
constexpr auto default_password = "tqzbmvej19871224";

void usage(FILE* out)
{
    std::fputs("usage: hhbj-mkdb FILE [--password PW]\n"
               "Creates FILE as a new encrypted database with the client's five tables.\n"
               "Refuses to overwrite an existing FILE.\n"
               "  --password PW  the database password (default: the client's built-in one)\n"
               "  --help         shows this text\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString file;
    QString password = default_password;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--password") {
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
    try {
        hh::Database::create(file, password);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hhbj-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
