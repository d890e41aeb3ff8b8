#pragma once
// One check of the watcher program: the same hhmd.dat, hhbj.ini and rules as the client,
// in the current directory; notices go to the desktop, and the outcome is an exit status.
#include "platform/clock.h"

#include <QString>
#include <QTextStream>

namespace hh {

// Exit statuses of hhbj-watch, for a timer or a script to read.
enum WatchExit : int {
    WatchOk = 0,                  // checked (with or without new drops), or watching is off
    WatchFailed = 1,              // anything else went wrong
    WatchUsage = 2,               // a wrong argument
    WatchServiceUnreachable = 3,  // no answer from the comparison service, or an HTTP error
    WatchNoAccount = 4,           // the client has not stored an account yet
    WatchDatabaseProblem = 5,     // hhmd.dat missing, wrong password, unreadable or locked too long
    WatchNotRecognised = 6,       // the service answered, but not with a favourites page
};

// log receives one line per notice and a closing line, or the reason of a failure.
WatchExit watch_once(QTextStream& log, int notify_timeout_ms = 10000, const Clock& clock = system_clock());

} // namespace hh
