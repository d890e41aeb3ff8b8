#pragma once
// Helpers the search and favourites tests share: a UiPort that records what it is told,
// a picture server on loopback, and builders of serialized pages.
#include "platform/http_client.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "settings/session.h"
#include "settings/settings_row.h"
#include "store/database.h"
#include "store/query.h"
#include "testing/test_support.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace hh::testing {

class RecordingUi : public UiPort {
public:
    struct Event {
        enum Kind { Show, Update, Hide, Status, Notice } kind;
        QString text;
        int position = 0;
    };

    void progress_show(const QString& text, int position) override;
    void progress_update(const QString& text, int position) override;
    void progress_hide() override;
    void set_status(const QString& text) override;
    void notice(const QString& text) override;
    bool confirm(const QString&) override { return true; }

    // Positions given by progress_update, in order.
    QVector<int> update_positions() const;
    QStringList update_texts() const;
    QStringList notices() const;
    QString status() const { return status_; }
    bool panel_visible() const { return visible_; }
    const std::vector<Event>& events() const { return events_; }
    void clear() { events_.clear(); }

private:
    std::vector<Event> events_;
    QString status_;
    bool visible_ = false;
};

// The bytes served for a picture name: a JPEG start and end marker around the name.
QByteArray picture_bytes(const QString& name);

// A picture server on 127.0.0.1 with an ephemeral port:
//   /pic/NAME.jpg   200 with picture_bytes(NAME)
//   /missing.jpg    404
//   /moved.jpg      302 to /pic/moved.jpg
//   /stall.jpg      answers only once release_stall() is called
class PictureServer {
public:
    PictureServer();
    ~PictureServer();
    QString url(const QString& path) const;   // path starts with "/"
    int hits(const QString& path) const;      // requests seen for the path
    int total_hits() const;
    bool stall_entered() const;
    void release_stall();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stall_cv_;
    bool released_ = false;
    bool stall_entered_ = false;
    std::map<std::string, int> hits_;
};

// A loopback address nothing listens on: a fetch of it fails at once.
inline const QString kDeadPicture = QStringLiteral("http://127.0.0.1:1/none.jpg");

// One result row as the service writes it; every text goes into its cell as given.
// Only the twelfth cell is empty by default, so each row adds one to k.
struct OfferCells {
    QString bh = "1";
    QString cph = "P1";
    QString cpmc = "商品";
    QString xtp = kDeadPicture;
    QString dtp = kDeadPicture;
    QString rc = "20";
    QString jg = "10.00";
    QString link = "http://shop.example/item?id=1";
    QString sjlx = "京东商城";
    QString cxsj = "2013-01-01";
    QString hdxx = "包邮";
    QString favourite = "No";
};

// A serialized search result page: the rows, then (with foot) the foot row of two empty
// cells. Each row has one empty cell (its 12th), so k is rows + 2 with the foot.
QString result_page(const QVector<OfferCells>& rows, bool foot = true);

// Wraps serialized body lines into a page: a head line and the body line before them.
QString page_of(const QStringList& body_lines);

// A favourite's twelve cells as the favourites page writes them.
struct FavouriteCells {
    QString ufid = "1";
    QString user = "hh1";
    QString scid = "100";
    QString cph = "F1";
    QString cpmc = "收藏品";
    QString xtp = kDeadPicture;
    QString dtp = kDeadPicture;
    QString scsj = "2013-01-01 10:00:00";
    QString scjg = "99.50";
    QString gxjg = "89.50";
    QString cplj = "http://shop.example/item?id=2";
    QString sjlx = "淘宝网";
};

// A favourites page: (with header) the "序列" header row, then one row per favourite.
QString favourites_page(const QVector<FavouriteCells>& rows, bool header = true);

// The client's store and state as start-up leaves them, in a fresh working folder:
// every query open on its designed statement, the settings row made, the picture
// folder created, the search view shown, no account pending.
struct ClientRig {
    ClientRig();
    // The data steps of a search request for the word; returns word_indexed.
    bool start_search(const QString& word);
    // Rows of a table as "field" values, in rowid order.
    QStringList column(const QString& table, const QString& field);
    int count(const QString& table);

    TempWorkDir dir;
    AppSettings settings;
    Session session;
    RecordingUi ui;
    std::unique_ptr<Database> db;
    std::unique_ptr<Query> ADOQuery1, ADOQuery2, ADOQuery3, ADOQuery4, qry1, qry2, qry3;
    std::unique_ptr<SettingsRow> settings_row;
    std::unique_ptr<HttpClient> IdHTTP;
    ThumbCache cache{QString()};
};

} // namespace hh::testing
