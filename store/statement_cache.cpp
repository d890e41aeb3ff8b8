#include "store/statement_cache.h"

#include <cctype>

namespace hh::detail {

namespace {

// True when only blanks follow the first statement. Anything else (a second statement,
// even a comment) goes the uncached way: the rest must not be prepared before the
// first statement has run, since it may depend on it.
bool rest_is_blank(const char* pos, const char* end)
{
    for (; pos < end; ++pos)
        if (!std::isspace(static_cast<unsigned char>(*pos)))
            return false;
    return true;
}

} // namespace

StatementCache::Lease::Lease(Lease&& other) noexcept
    : st_(other.st_), busy_(other.busy_), own_(std::move(other.own_))
{
    other.st_ = nullptr;
    other.busy_ = nullptr;
}

StatementCache::Lease::~Lease()
{
    if (!st_)
        return;
    st_->reset();
    if (busy_)
        *busy_ = false;
}

StatementCache::~StatementCache() = default;

void StatementCache::clear()
{
    // Lent-out statements stay with their leases; only free ones are dropped.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it.value()->busy)
            ++it;
        else
            it = entries_.erase(it);
    }
}

void StatementCache::evict_one()
{
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!it.value()->busy && (oldest == entries_.end() || it.value()->last_use < oldest.value()->last_use))
            oldest = it;
    }
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

std::optional<StatementCache::Lease> StatementCache::single(const QString& sql)
{
    const auto found = entries_.constFind(sql);
    if (found != entries_.constEnd()) {
        Entry& e = *found.value();
        e.last_use = ++clock_;
        if (!e.busy) {
            e.busy = true;
            return Lease(e.st.get(), &e.busy, nullptr);
        }
        // The same text runs again while its statement is still in use: a copy of its own.
        auto own = std::make_unique<Statement>(db_, sql);
        Statement* st = own.get();
        return Lease(st, nullptr, std::move(own));
    }
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    auto st = std::make_unique<Statement>(db_, text.constData(), int(text.size()), &tail);
    if (st->empty() || !rest_is_blank(tail, text.constData() + text.size()))
        return std::nullopt;
    if (entries_.size() >= capacity_)
        evict_one();
    auto entry = std::make_shared<Entry>();
    entry->st = std::move(st);
    entry->busy = true;
    entry->last_use = ++clock_;
    Entry& e = *entry;
    entries_.insert(sql, std::move(entry));
    return Lease(e.st.get(), &e.busy, nullptr);
}

} // namespace hh::detail
