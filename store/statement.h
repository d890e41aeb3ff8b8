#pragma once
// Owns one prepared statement; binds QVariants and reads columns back as QVariants.
#include "store/sqlite.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace hh::detail {

class Statement {
public:
    // Prepares the first statement of [sql, sql + size); `tail` receives where the
    // next statement starts. Text holding only blanks or comments yields an empty
    // Statement.
    Statement(sqlite3* db, const char* sql, int size, const char** tail = nullptr);
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool empty() const { return stmt_ == nullptr; }
    // Ends a run and drops the bound values, so the statement can run again and holds
    // no read transaction open in between.
    void reset();
    int parameter_count() const;
    void bind(int index, const QVariant& value);     // 1-based, as the engine counts
    bool step();                                     // true: a row is ready; false: done
    int column_count() const;
    QString column_name(int i) const;
    const char* column_name_utf8(int i) const;
    QVariant column(int i) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace hh::detail
