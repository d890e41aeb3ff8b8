#include "search_request.h"

#include "store/database.h"
#include "store/picture_index_table.h"
#include "store/query.h"
#include "store/results_table.h"

#include <QRandomGenerator>

namespace hh {

void empty_results(Query& results_query)
{
    results_query.close();
    results_query.set_sql(results_table::select_by_price());
    results_query.open();
    if (results_query.record_count() > 0)
        results_query.database().exec(results_table::delete_all());
}

void drop_results(Query& results_query)
{
    results_query.close();
    results_query.set_sql(results_table::select_by_price());
    try {
        results_query.database().exec(results_table::delete_all());
    } catch (...) {
        // Nothing was deleted: the grid shows the stored rows again before the failure is
        // reported.
        results_query.open();
        throw;
    }
}

bool open_picture_index(Query& picture_index_query, const QString& word)
{
    picture_index_query.close();
    picture_index_query.set_sql(picture_index_table::select_of_word(), {word});
    picture_index_query.open();
    return picture_index_query.record_count() > 0;
}

int search_progress_start()
{
    return 5 + int(QRandomGenerator::global()->bounded(15));
}

void reopen(Query& query)
{
    query.close();
    query.open();
}

} // namespace hh
