#pragma once
// The one place the engine's header is included; every other file sees only the
// store's own classes.
#include <sqlite3.h>

#include <string>

#include "store/database.h"

namespace hh::detail {

// Throws the engine's text for the last failure on this connection. A full disk and a
// lock held by another program are no faults of the file: they get a message that names
// the cause and the remedy, with the engine's own words after it. The failed step was
// rolled back, so nothing stored before it is lost.
[[noreturn]] inline void throw_engine_error(sqlite3* db)
{
    if (!db)
        throw StoreError("out of memory");
    const std::string engine = sqlite3_errmsg(db);
    switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_FULL:
        throw StoreError("磁盘已满，数据库无法写入，这次的更改没有保存（已保存的数据不受影响）。请清理磁盘空间后重试，"
                         "例如删除临时文件夹中的 hhpic 图片文件夹。（" + engine + "）");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw StoreError("数据库正被另一个程序（例如后台的 hhbj-watch 降价检查）占用，这次的更改没有保存（已保存的数据不受影响）。"
                         "请稍后重试。（" + engine + "）");
    default:
        throw StoreError(engine);
    }
}

} // namespace hh::detail
