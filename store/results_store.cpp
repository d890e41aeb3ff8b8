#include "results_store.h"

#include "store/database.h"
#include "store/results_table.h"
#include "store/rows.h"
#include "store/statement.h"
#include "store/transaction.h"

#include <QScopeGuard>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace hh {
namespace {

namespace field = results_table;

// NULL for an empty text, as a cell the page left empty.
QVariant text_or_null(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A field name as an identifier only: "check" is a keyword, and a name in double quotes that
// the table lacks (a damaged file) would be read as a text instead of failing.
QString quoted(QLatin1String name)
{
    return QStringLiteral("[%1]").arg(name);
}

// The fields a typed row is read from, in the order rows() selects them.
enum ReadField {
    OfferNumber,
    ProductCode,
    ProductName,
    ThumbnailUrl,
    LargePictureUrl,
    Popularity,
    Price,
    ProductLink,
    Merchant,
    ExtraText,
    OfferText,
    TrustLabel,
    StarRating,
    FavouriteState,
    ReadFields
};

const QLatin1String kReadFields[ReadFields] = {
    field::offer_number, field::product_code, field::product_name, field::thumbnail_url, field::large_picture_url,
    field::popularity,   field::price,        field::product_link, field::merchant,      field::extra_text,
    field::offer_text,   field::trust_label,  field::star_rating,  field::favourite_state,
};

// The order field as the table spells it, or nothing for a field it does not have.
std::optional<QLatin1String> table_field(const QString& name)
{
    static const QLatin1String fields[] = {
        field::offer_number, field::product_code, field::product_name, field::thumbnail_url,
        field::large_picture_url, field::popularity, field::price,   field::product_link,
        field::merchant,     field::extra_text,   field::offer_text,  field::trust_label,
        field::star_rating,  field::favourite_state, field::picture_text, field::comparison_text,
        field::search_day,
    };
    for (QLatin1String f : fields)
        if (name.compare(f, Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

} // namespace

void ResultsStore::replace(const QVector<ResultRow>& rows, qint64 search_day)
{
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
            names << quoted(f);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(field::name, names.join(u','), marks.join(u','));
    }();
    const QString loading = QStringLiteral("加载中…");
    const QString compare = QStringLiteral("精准比价");

    WriteTransaction transaction(db_);
    delete_all_rows();
    earlier_lows_ = std::exchange(history_lows_, {});
    for (const ResultRow& row : rows) {
        db_.exec(insert, {row.offer_number != 0 ? QVariant(row.offer_number) : QVariant(), text_or_null(row.product_code), text_or_null(row.product_name),
                          text_or_null(row.thumbnail_url), text_or_null(row.large_picture_url),
                          text_or_null(row.popularity), text_or_null(row.price), text_or_null(row.product_link),
                          text_or_null(row.merchant), text_or_null(row.extra_text), text_or_null(row.offer_text),
                          text_or_null(row.trust_label), text_or_null(row.star_rating),
                          row.favourite ? favourite_added() : favourite_invitation(), loading, compare, search_day});
        if (row.history_low)
            history_lows_.insert(row.offer_number);
    }
    transaction.commit();
}

void ResultsStore::rolled_back()
{
    history_lows_ = earlier_lows_;
}

void ResultsStore::clear()
{
    delete_all_rows();
    history_lows_.clear();
    earlier_lows_.clear();
}

void ResultsStore::check_writable()
{
    // Taking the write lock and giving it back, with a delete that matches no row, costs
    // nothing and tells at once what the replacing transaction would meet first.
    WriteTransaction probe(db_);
    db_.exec(QStringLiteral("delete from %1 where 0").arg(field::name));
    probe.rollback();
}

void ResultsStore::delete_all_rows()
{
    // The engine zeroes every page it frees, writing each through the cipher: a page of a
    // thousand rows cost several ms of the next search. The freed pages are enciphered like
    // the rest of the file and the next page's rows take them again at once, so this table's
    // are freed without the zeroing; the connection's own setting comes back whatever happens.
    const QVariant secure_delete = [this] {
        detail::Statement current(db_.handle(), QStringLiteral("PRAGMA secure_delete"));
        return current.step() ? current.column(0) : QVariant();
    }();
    db_.exec(QStringLiteral("PRAGMA secure_delete=0"));
    const auto restore = qScopeGuard([this, &secure_delete] {
        if (secure_delete.isValid())
            db_.exec(QStringLiteral("PRAGMA secure_delete=%1").arg(secure_delete.toInt()));
    });
    db_.exec(results_table::delete_all());
}

QVector<ResultRow> ResultsStore::rows(const ResultsSelection& selection) const
{
    static const QString fields = [] {
        QStringList names;
        for (QLatin1String f : kReadFields)
            names << quoted(f);
        return names.join(u',');
    }();
    QString sql = QStringLiteral("select %1 from %2").arg(fields, field::name);
    QVariantList params;
    if (selection.merchants) {
        if (selection.merchants->isEmpty())
            return {};
        QStringList marks;
        for (const QString& merchant : *selection.merchants) {
            marks << QStringLiteral("?");
            params << merchant;
        }
        sql += QStringLiteral(" where %1 in (%2)").arg(quoted(field::merchant), marks.join(u','));
    }
    if (selection.order_field.isEmpty()) {
        sql += QStringLiteral(" order by rowid");
    } else {
        const std::optional<QLatin1String> order = table_field(selection.order_field);
        if (!order)
            throw StoreError("table cxnr has no field \"" + selection.order_field.toStdString() + "\"");
        sql += QStringLiteral(" order by %1%2, rowid")
                   .arg(quoted(*order), selection.descending ? QStringLiteral(" desc") : QString());
    }

    const QVector<QVariantList> read = select_rows(db_, sql, params);
    QVector<ResultRow> rows;
    rows.reserve(read.size());
    for (const QVariantList& values : read) {
        ResultRow row;
        row.offer_number = values[OfferNumber].toLongLong();
        row.product_code = value_text(values[ProductCode]);
        row.product_name = value_text(values[ProductName]);
        row.thumbnail_url = value_text(values[ThumbnailUrl]);
        row.large_picture_url = value_text(values[LargePictureUrl]);
        row.popularity = value_text(values[Popularity]);
        row.price = value_text(values[Price]);
        row.product_link = value_text(values[ProductLink]);
        row.merchant = value_text(values[Merchant]);
        row.extra_text = value_text(values[ExtraText]);
        row.offer_text = value_text(values[OfferText]);
        row.trust_label = value_text(values[TrustLabel]);
        row.star_rating = value_text(values[StarRating]);
        const QString state = value_text(values[FavouriteState]);
        row.favourite = state == favourite_added();
        if (!row.favourite && state != favourite_invitation())
            row.odd_favourite_text = state;
        row.history_low = history_lows_.contains(row.offer_number);
        rows.push_back(std::move(row));
    }
    return rows;
}

void ResultsStore::set_favourite(qint64 offer_number, bool favourite)
{
    static const QString update = QStringLiteral("update %1 set %2=? where %3=?")
                                      .arg(field::name, quoted(field::favourite_state), quoted(field::offer_number));
    db_.exec(update, {favourite ? favourite_added() : favourite_invitation(), offer_number});
}

} // namespace hh
