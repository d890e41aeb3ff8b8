#pragma once
// The run's account, affiliate identifiers and version, and where its files go.
#include "platform/ui_port.h"

#include <QString>

namespace hh {

struct Session {
    QString app_dir;            // with trailing separator
    QString temp_dir;           // with trailing separator, or empty
    // Deciphered from the settings row.
    QString ver_text;
    QString acct_user;
    QString acct_pass;
    QString aff_pid;
    QString aff_union;

    QString picture_dir() const { return temp_dir + QStringLiteral("hhpic/"); }
};

} // namespace hh
