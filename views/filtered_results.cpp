#include "filtered_results.h"

#include "platform/ui_port.h"
#include "store/query.h"

namespace hh {

void show_filtered_results(Query& results_query, const BoundStatement& filter, UiPort& ui)
{
    {
        // The grid redraws once, for the new rows, not also for the closed query.
        ControlsSuspended suspended(results_query);
        results_query.close();
        results_query.set_sql(filter.sql, filter.params);
        results_query.open();
    }
    ui.set_status(QStringLiteral("本次筛选结果有: %1 条记录").arg(results_query.record_count()));
}

} // namespace hh
