// hhbj-watch: one price-drop check without the window, for a timer to run.
#include "watch/watch_once.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace {

void usage(FILE* out)
{
    std::fputs("usage: hhbj-watch\n"
               "Checks the price-drop list of the client's account once and shows a desktop notice\n"
               "for every drop not announced before. Uses hhmd.dat and hhbj.ini in the current\n"
               "directory, like the client; does nothing when hhbj.ini sets watch_minutes=0.\n"
               "Exit status:\n"
               "  0  checked (or watching is off)\n"
               "  1  another failure\n"
               "  2  wrong arguments\n"
               "  3  the comparison service is unreachable\n"
               "  4  no account stored yet\n"
               "  5  hhmd.dat cannot be opened, read or written\n"
               "  6  the service's answer is not a favourites page\n",
               out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's name. Any argument makes the run stop here: a lone "--help" or
    // "-h" prints the usage to stdout and exits with WatchOk; anything else prints it to stderr
    // and exits with WatchUsage.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        const bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
        usage(help ? stdout : stderr);
        return help ? hh::WatchOk : hh::WatchUsage;
    }
    QTextStream log(stderr);
    try {
        // The WatchExit value becomes the exit status listed in the usage; the log is flushed
        // first because QTextStream buffers its output.
        const hh::WatchExit status = hh::watch_once(log);
        log.flush();
        return status;
    } catch (const std::exception& e) {
        log << "hhbj-watch: " << e.what() << "\n";
        return hh::WatchFailed;
    }
}
