#include "store/schema.h"

namespace hh {

// Prices, popularity and days are numeric so that "order by" and client sorts follow
// their values; NUMERIC turns a price written as "199.00" into 199 and "199.5" into
// 199.5. Names that are keywords are quoted.
QString schema_sql()
{
    return QStringLiteral(
        "create table word (word TEXT, \"count\" INTEGER DEFAULT 0);\n"
        "create table cxnr (bh INTEGER, cph TEXT, cpmc TEXT, xtp TEXT, dtp TEXT, rc NUMERIC,"
        " jg NUMERIC, cplj TEXT, sjlx TEXT, cxsj TEXT, hdxx TEXT, zpbz TEXT, pjjb TEXT,"
        " \"check\" TEXT, bz1 TEXT, bz2 TEXT, cxrq INTEGER);\n"
        "create table scnr (ufid TEXT, \"user\" TEXT, scid TEXT, cph TEXT, cpmc TEXT, xtp TEXT,"
        " dtp TEXT, scsj TEXT, scjg NUMERIC, gxjg NUMERIC, cplj TEXT, sjlx TEXT, scrq INTEGER,"
        " bz2 TEXT, jjcj TEXT, bz1 TEXT);\n"
        "create table tpb (word TEXT, tpid TEXT, bh TEXT);\n"
        "create index tpb_word on tpb (word);\n"
        "create table xxb (ver TEXT, u TEXT, p TEXT, a TEXT, b TEXT);\n");
}

} // namespace hh
