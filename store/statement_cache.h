#pragma once
// Prepared statements kept per connection and found by their text, so that the
// statements every post and read-back runs are parsed once instead of once per row.
#include "store/statement.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace hh::detail {

class StatementCache {
public:
    explicit StatementCache(sqlite3* db, int capacity = 48) : db_(db), capacity_(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // A statement lent out for one run; it is reset and unbound when the lease ends,
    // so no read transaction stays open behind a finished run.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Statement& operator*() const { return *st_; }
        Statement* operator->() const { return st_; }

    private:
        friend class StatementCache;
        Lease(Statement* st, bool* busy, std::unique_ptr<Statement> own)
            : st_(st), busy_(busy), own_(std::move(own))
        {
        }
        Statement* st_;
        bool* busy_;                        // the cache entry's flag; null for an own copy
        std::unique_ptr<Statement> own_;    // set when the cached one was already lent out
    };

    // The prepared statement for a text holding exactly one statement; none when the
    // text holds several or none (the caller then runs it statement by statement).
    // A text that does not prepare throws StoreError with the engine's text.
    std::optional<Lease> single(const QString& sql);
    void clear();

private:
    struct Entry {
        std::unique_ptr<Statement> st;
        bool busy = false;
        quint64 last_use = 0;
    };
    void evict_one();

    sqlite3* db_;
    int capacity_;
    quint64 clock_ = 0;
    QHash<QString, std::shared_ptr<Entry>> entries_;
};

} // namespace hh::detail
