/*
 * Turns a grid's shown columns into the list of exported fields and reads model rows through that
 * list. export_fields() filters and types the columns and appends the link; export_columns() and
 * export_rows() both walk the same list, so each row has one value per column header.
 */
#include "grid_export.h"

#include "store/favourites_table.h"
#include "store/results_table.h"
#include "views/grid_model.h"

#include <algorithm>
#include <initializer_list>

namespace hh {
namespace {

bool is_one_of(const QString& field, std::initializer_list<QLatin1String> fields)
{
    // Field names compare case-insensitively, so a field spelled in a different case still
    // matches.
    return std::any_of(fields.begin(), fields.end(),
                       [&](QLatin1String f) { return field.compare(f, Qt::CaseInsensitive) == 0; });
}

bool left_out(const QString& field)
{
    return is_one_of(field, {results_table::picture_text, results_table::comparison_text,
                             results_table::favourite_state, favourites_table::picture_text,
                             favourites_table::delete_text, favourites_table::comparison_text});
}

CsvColumn::Kind kind_of(const QString& field)
{
    // Price fields are marked Price and popularity Number; every other field, including unknown
    // ones, is Text.
    if (is_one_of(field, {results_table::price, favourites_table::stored_price, favourites_table::current_price}))
        return CsvColumn::Price;
    if (is_one_of(field, {results_table::popularity}))
        return CsvColumn::Number;
    return CsvColumn::Text;
}

} // namespace

QVector<ExportField> export_fields(const QVector<ShownColumn>& shown)
{
    QVector<ExportField> fields;
    for (const ShownColumn& c : shown) {
        // A column without a field name has nothing to export and is skipped.
        if (c.field.isEmpty() || left_out(c.field))
            continue;
        fields.append({c.field, {c.title, kind_of(c.field)}});
    }
    // Both tables keep the link under the same name (cplj).
    fields.append({QString(results_table::product_link), {QStringLiteral("商品链接"), CsvColumn::Text}});
    return fields;
}

QList<CsvColumn> export_columns(const QVector<ExportField>& fields)
{
    QList<CsvColumn> columns;
    for (const ExportField& f : fields)
        columns.append(f.column);
    return columns;
}

QList<CsvRow> export_rows(const GridModel& rows, const QVector<ExportField>& fields)
{
    QList<CsvRow> out;
    const int count = rows.rowCount();
    out.reserve(count);
    for (int r = 0; r < count; ++r) {
        CsvRow row;
        for (const ExportField& f : fields)
            row << rows.field_text(r, f.field);
        out.append(row);
    }
    return out;
}

} // namespace hh
