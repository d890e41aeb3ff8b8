#include "search_request.h"

#include "store/query.h"

#include <QRandomGenerator>

namespace hh {

void empty_results(Query& results_query, Query& delete_carrier)
{
    results_query.close();
    results_query.set_sql(QStringLiteral("select * from cxnr order by jg"));
    results_query.open();
    if (results_query.record_count() > 0) {
        delete_carrier.set_sql(QStringLiteral("delete from cxnr"));
        delete_carrier.exec_sql();
    }
}

bool open_picture_index(Query& picture_index_query, const QString& word)
{
    picture_index_query.close();
    picture_index_query.set_sql(QStringLiteral("select * from tpb where word=?"), {word});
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
