#include "results_store.h"

#include "store/database.h"
#include "store/results_table.h"
#include "store/transaction.h"

#include <QStringList>
#include <QVariant>

namespace hh {
namespace {

// NULL for an empty text, as a cell the page left empty.
QVariant text_or_null(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void ResultsStore::replace(const QVector<ResultRow>& rows, qint64 search_day)
{
    namespace field = results_table;
    static const QString insert = [] {
        const QLatin1String fields[] = {
            field::offer_number,  field::product_code, field::product_name,   field::thumbnail_url,
            field::large_picture_url, field::popularity, field::price,         field::product_link,
            field::merchant,      field::extra_text,   field::offer_text,     field::trust_label,
            field::star_rating,   field::favourite_state, field::picture_text, field::comparison_text,
            field::search_day,
        };
        QStringList names;
        QStringList marks;
        for (QLatin1String f : fields) {
            names << QStringLiteral("\"%1\"").arg(f);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(field::name, names.join(u','), marks.join(u','));
    }();
    const QString loading = QStringLiteral("加载中…");
    const QString compare = QStringLiteral("精准比价");
    const QString added = QStringLiteral("已收藏");
    const QString invitation = QStringLiteral("点击收藏");

    WriteTransaction transaction(db_);
    db_.exec(results_table::delete_all());
    for (const ResultRow& row : rows) {
        db_.exec(insert, {row.offer_number, text_or_null(row.product_code), text_or_null(row.product_name),
                          text_or_null(row.thumbnail_url), text_or_null(row.large_picture_url),
                          text_or_null(row.popularity), text_or_null(row.price), text_or_null(row.product_link),
                          text_or_null(row.merchant), text_or_null(row.extra_text), text_or_null(row.offer_text),
                          text_or_null(row.trust_label), text_or_null(row.star_rating),
                          row.favourite ? added : invitation, loading, compare, search_day});
    }
    transaction.commit();
}

} // namespace hh
