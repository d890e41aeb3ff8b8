/*
 * Starts the shown progress at 5 plus a random draw below 15.
 */
#include "search_request.h"

#include <QRandomGenerator>

namespace hh {

int search_progress_start()
{
    return 5 + int(QRandomGenerator::global()->bounded(15));
}

} // namespace hh
