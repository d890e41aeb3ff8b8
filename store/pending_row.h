#pragma once
// A row being appended or edited that is dropped unless it is posted, so an error
// part-way through a row leaves its query browsing instead of stuck mid-edit.
#include "store/query.h"

namespace hh {

class PendingRow {
public:
    enum Mode { Append, Edit };
    PendingRow(Query& query, Mode mode) : query_(query)
    {
        if (mode == Append)
            query_.append();
        else
            query_.edit();
    }
    ~PendingRow()
    {
        if (!posted_ && query_.editing())
            query_.cancel();
    }
    PendingRow(const PendingRow&) = delete;
    PendingRow& operator=(const PendingRow&) = delete;

    void set(const QString& field, const QVariant& value) { query_.set_field(field, value); }
    // Sets the field only when the value is not empty, so empty cells stay NULL.
    void set_text(const QString& field, const QString& value)
    {
        if (!value.isEmpty())
            query_.set_field(field, value);
    }
    void post()
    {
        query_.post();
        posted_ = true;
    }

private:
    Query& query_;
    bool posted_ = false;
};

} // namespace hh
