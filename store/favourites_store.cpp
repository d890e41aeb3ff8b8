/*
 * Keeps table scnr in step with the list last fetched. replace() builds one insert from
 * kCellFields plus three fixed columns, and rows() builds one select from kCellFields alone. Both
 * depend on kCellFields, cell_values() and row_of() naming the twelve cells in the same order.
 * remove() finds a row in the grid's order and deletes it by rowid. Each statement is built once,
 * in a function-local static.
 */
#include "favourites_store.h"

#include "store/database.h"
#include "store/favourites_table.h"
#include "store/rows.h"
#include "store/transaction.h"

#include <QStringList>
#include <QVariant>

namespace hh {
namespace {

namespace field = favourites_table;

QVariant text_or_null(const QString& text)
{
    // An empty cell is bound as NULL, so the table holds NULL rather than empty text wherever the
    // page left a cell empty.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Field names go in bare: none of scnr's is a word of SQL, and a name in double quotes
// that the table lacks would be read as a text instead of failing.
QString named(QLatin1String name)
{
    return QString(name);
}

// The page's twelve cells, in the order they are stored and read back.
const QLatin1String kCellFields[] = {
    field::favourite_id, field::user,          field::offer_id,          field::product_code,
    field::product_name, field::thumbnail_url, field::large_picture_url, field::stored_time,
    field::stored_price, field::current_price, field::product_link,      field::merchant,
};

QVariantList cell_values(const FavouriteRow& row)
{
    return {text_or_null(row.favourite_id),  text_or_null(row.user),          text_or_null(row.offer_id),
            text_or_null(row.product_code),  text_or_null(row.product_name),  text_or_null(row.thumbnail_url),
            text_or_null(row.large_picture_url), text_or_null(row.stored_time), text_or_null(row.stored_price),
            text_or_null(row.current_price), text_or_null(row.product_link),  text_or_null(row.merchant)};
}

// Reads by position, so values must hold at least the twelve cells in kCellFields order, as the
// select in rows() returns them.
FavouriteRow row_of(const QVariantList& values)
{
    FavouriteRow row;
    QString* cells[] = {&row.favourite_id,  &row.user,          &row.offer_id,          &row.product_code,
                        &row.product_name,  &row.thumbnail_url, &row.large_picture_url, &row.stored_time,
                        &row.stored_price,  &row.current_price, &row.product_link,      &row.merchant};
    for (int c = 0; c < int(std::size(cells)); ++c)
        *cells[c] = value_text(values[c]);
    return row;
}

// The order the grid shows the list in.
QString shown_order()
{
    // rowid breaks ties between equal stored times, so such favourites come back in insertion
    // order, which replace() makes page order.
    return QStringLiteral(" order by %1, rowid").arg(named(field::stored_time));
}

} // namespace

void FavouritesStore::replace(const QVector<FavouriteRow>& rows, qint64 fetch_day)
{
    // Twelve cell names, then fetch day, delete text and comparison text: fifteen placeholders,
    // matching the values appended after cell_values() below.
    static const QString insert = [] {
        QStringList names;
        QStringList marks;
        for (QLatin1String f : kCellFields) {
            names << named(f);
            marks << QStringLiteral("?");
        }
        for (QLatin1String f : {field::fetch_day, field::delete_text, field::comparison_text}) {
            names << named(f);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(field::name, names.join(u','), marks.join(u','));
    }();
    WriteTransaction transaction(db_);
    // The old list goes before any insert, so only these rows remain; an empty rows vector leaves
    // the table empty.
    db_.exec(field::delete_all());
    for (const FavouriteRow& row : rows)
        db_.exec(insert, cell_values(row) << fetch_day << delete_favourite_text() << comparison_invitation());
    transaction.commit();
}

QVector<FavouriteRow> FavouritesStore::rows() const
{
    static const QString select = [] {
        QStringList names;
        for (QLatin1String f : kCellFields)
            names << named(f);
        return QStringLiteral("select %1 from %2").arg(names.join(u','), field::name) + shown_order();
    }();
    const QVector<QVariantList> read = select_rows(db_, select);
    QVector<FavouriteRow> rows;
    rows.reserve(read.size());
    for (const QVariantList& values : read)
        rows.push_back(row_of(values));
    return rows;
}

bool FavouritesStore::remove(const QString& favourite_id)
{
    // One row in grid order: with two rows of id 7, the first call deletes the one shown first and
    // a second call deletes the other.
    static const QString first_of_id = QStringLiteral("select rowid from %1 where %2=?").arg(field::name, named(field::favourite_id)) + shown_order() +
                                       QStringLiteral(" limit 1");
    static const QString delete_row = QStringLiteral("delete from %1 where rowid=?").arg(field::name);
    const QVector<QVariantList> found = select_rows(db_, first_of_id, {favourite_id});
    if (found.isEmpty())
        return false;
    // Deleting by rowid removes only the row found, leaving any other rows that share the id.
    db_.exec(delete_row, {found[0][0]});
    return true;
}

} // namespace hh
