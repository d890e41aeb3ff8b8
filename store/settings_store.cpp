/*
 * Reads and writes the single settings row of table xxb through bound statements. read_or_create
 * stores a row only when the table is empty and then reads it back. The setters write into the row
 * with the lowest rowid, the same row read takes by ordering on rowid with limit 1.
 */
#include "settings_store.h"

#include "store/database.h"
#include "store/rows.h"
#include "store/settings_table.h"

namespace hh {
namespace {

namespace field = settings_table;

} // namespace

StoredSettings SettingsStore::read() const
{
    // Bare names: none is a word of SQL, and a missing field fails instead of reading as text.
    static const QString select = QStringLiteral("select %1, %2, %3, %4, %5 from %6 order by rowid limit 1")
                                      .arg(field::version, field::account_user, field::account_password,
                                           field::affiliate_pid, field::affiliate_union, field::name);
    const QVector<QVariantList> rows = select_rows(db_, select);
    // An empty table gives a value with every field empty, not an error.
    if (rows.isEmpty())
        return {};
    const QVariantList& values = rows[0];
    return {value_text(values[0]), value_text(values[1]), value_text(values[2]), value_text(values[3]),
            value_text(values[4])};
}

StoredSettings SettingsStore::read_or_create(const QString& version)
{
    static const QString count = QStringLiteral("select count(*) from %1").arg(field::name);
    static const QString insert = QStringLiteral("insert into %1 (%2) values (?)").arg(field::name, field::version);
    // count(*) always yields one row, so [0][0] exists even for an empty table; an empty version
    // is stored as NULL.
    if (select_rows(db_, count)[0][0].toLongLong() == 0)
        db_.exec(insert, {version.isEmpty() ? QVariant() : QVariant(version)});
    return read();
}

void SettingsStore::set_account(const QString& user, const QString& password)
{
    set_pair(field::account_user, user, field::account_password, password);
}

void SettingsStore::set_affiliates(const QString& pid, const QString& union_id)
{
    set_pair(field::affiliate_pid, pid, field::affiliate_union, union_id);
}

void SettingsStore::set_pair(QLatin1String first_field, const QString& first, QLatin1String second_field,
                             const QString& second)
{
    // Both %1 marks are filled by the first argument. On an empty table the subquery yields NULL,
    // no rowid equals it, and nothing is written.
    db_.exec(QStringLiteral("update %1 set %2=?, %3=? where rowid=(select min(rowid) from %1)")
                 .arg(field::name, first_field, second_field),
             {first, second});
}

} // namespace hh
