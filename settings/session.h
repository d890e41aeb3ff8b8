#pragma once
// The run's shared state that the page readers consult, and the port through which
// they show progress and notices. The main window implements the port; tests record it.
#include <QString>

namespace hh {

struct Session {
    int view_mode = 0;          // 0 not shown yet, 1 start/search, 2 favourites, 3 price drops
    bool account_pending = false;
    QString search_word;
    bool word_indexed = false;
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

class UiPort {
public:
    virtual ~UiPort() = default;
    virtual void progress_show(const QString& text, int position) = 0;
    virtual void progress_update(const QString& text, int position) = 0;
    virtual void progress_hide() = 0;
    virtual void set_status(const QString& text) = 0;
    // Modal notices titled "提示".
    virtual void notice(const QString& text) = 0;
    virtual bool confirm(const QString& text) = 0;
};

} // namespace hh
