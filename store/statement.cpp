/*
 * Wraps one prepared engine statement: a constructor prepares it, bind fills its parameters from
 * QVariants, step runs it, and column turns each result value back into a QVariant. Every engine
 * failure goes through throw_engine_error. reset lets the same statement run again with fresh
 * values.
 */
#include "store/statement.h"

#include <limits>

namespace hh::detail {

Statement::Statement(sqlite3* db, const char* sql, int size, const char** tail) : db_(db)
{
    // With tail given, only the first statement of sql is prepared and tail is set past it, so a
    // text of several statements can be prepared one at a time.
    if (sqlite3_prepare_v2(db_, sql, size, &stmt_, tail) != SQLITE_OK) {
        // Finalizing a null handle does nothing in the engine, so this runs whatever prepare left
        // behind.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw_engine_error(db_);
    }
}

Statement::Statement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw_engine_error(db_);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::reset()
{
    // The result repeats the last step's error, which that step has already thrown.
    sqlite3_reset(stmt_);
    // Clearing sets every parameter back to NULL, so a value from the last run never reaches the
    // next.
    sqlite3_clear_bindings(stmt_);
}

int Statement::parameter_count() const
{
    return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0;
}

void Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = value.toULongLong();
            // Above the largest qint64 the value goes in as an approximate double:
            // 18446744073709551615 is stored as about 1.8e19.
            rc = u > qulonglong(std::numeric_limits<qint64>::max())
                     ? sqlite3_bind_double(stmt_, index, double(u))
                     : sqlite3_bind_int64(stmt_, index, qint64(u));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // A null pointer would bind NULL, so an empty array binds "" as an empty blob.
            // SQLITE_TRANSIENT makes the engine copy the local bytes.
            rc = sqlite3_bind_blob(stmt_, index, bytes.isNull() ? "" : bytes.constData(),
                                   int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // An empty text is stored as empty text, not as NULL.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, text.isNull() ? "" : text.constData(),
                                   int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw_engine_error(db_);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw_engine_error(db_);
}

int Statement::column_count() const
{
    return sqlite3_column_count(stmt_);
}

QString Statement::column_name(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

const char* Statement::column_name_utf8(int i) const
{
    return sqlite3_column_name(stmt_, i);
}

QVariant Statement::column(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // The text is fetched before its byte count and the count is passed, so a text holding NUL
        // characters comes through whole.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, i)));
    }
    default:
        // NULL comes back as an invalid QVariant, which value_text shows as empty text.
        return QVariant();
    }
}

} // namespace hh::detail
