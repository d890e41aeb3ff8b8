#pragma once
// The run's account, affiliate identifiers and version, deciphered from the settings row.
#include "platform/ui_port.h"

#include <QString>

namespace hh {

struct Session {
    QString ver_text;
    QString acct_user;
    QString acct_pass;
    QString aff_pid;
    QString aff_union;
};

} // namespace hh
