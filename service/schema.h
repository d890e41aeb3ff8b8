#pragma once
// The version of the store's tables. Both stores number their schema alike: version N
// holds the same tables in SQLite and in PostgreSQL. A store brings an older schema up
// to date in one transaction when it opens, and refuses a newer one, which a later
// release wrote and this one would misread.
#include "service/sqlite_db.h"  // DbError

#include <string>

namespace hh::service {

// 1: offers, accounts, favourites, feedback and the catalogue version.
// 2: every offer's price history.
// 3: every time kept is an instant ("2026-11-01T05:50:00Z"), no longer local text.
// 4: offers from merchants' feeds: their feed id, link, availability, GTIN, brand,
//    MPN, and whether the feed still holds them.
// 5: the address each account name was handed to, and an index of unbound names.
// 6: each offer's changed_in, the catalogue version its last change made; the
//    version moves once a change, no longer once a row.
// 7: no index of offers by GTIN.
// 8: the price history holds no reference to the offers table.
inline constexpr int kSchemaVersion = 8;

class SchemaTooNew : public DbError {
public:
    using DbError::DbError;
};

// Throws SchemaTooNew when `found` lies beyond kSchemaVersion; `where` names the
// database for the message.
void refuse_newer_schema(int found, const std::string& where);

} // namespace hh::service
