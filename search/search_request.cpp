#include "search_request.h"

#include "store/query.h"

#include <QRandomGenerator>

namespace hh {

void empty_results(Query& ADOQuery2, Query& qry1)
{
    ADOQuery2.close();
    ADOQuery2.set_sql(QStringLiteral("select * from cxnr order by jg"));
    ADOQuery2.open();
    if (ADOQuery2.record_count() > 0) {
        qry1.set_sql(QStringLiteral("delete from cxnr"));
        qry1.exec_sql();
    }
}

bool open_picture_index(Query& qry1, const QString& word)
{
    qry1.close();
    qry1.set_sql(QStringLiteral("select * from tpb where word=?"), {word});
    qry1.open();
    return qry1.record_count() > 0;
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
