/*
 * Implements the shared test helpers. RecordingUi stores each UI call as an Event in call order
 * and answers its queries by filtering that list. PictureServer registers its routes, binds a
 * loopback port, then listens on its own thread; it counts requests per path under one mutex and
 * holds /stall.jpg requests on a condition variable until release_stall. The page builders join
 * serialized rows into a page. ClientRig opens a database in its temporary folder, opens each
 * query, reads the settings row and prepares the thumbnail folder.
 */
#include "test_util.h"

#include "search/search_request.h"

#include <QDir>
#include <httplib.h>

namespace hh::testing {

// Show marks the panel visible and Hide clears it; the other calls leave visibility unchanged.
void RecordingUi::progress_show(const QString& text, int position)
{
    visible_ = true;
    events_.push_back({Event::Show, text, position});
}

void RecordingUi::progress_update(const QString& text, int position)
{
    events_.push_back({Event::Update, text, position});
}

void RecordingUi::progress_hide()
{
    visible_ = false;
    events_.push_back({Event::Hide, {}, 0});
}

void RecordingUi::set_status(const QString& text)
{
    // status_ keeps only the latest text, while events_ keeps every one.
    status_ = text;
    events_.push_back({Event::Status, text, 0});
}

void RecordingUi::notice(const QString& text)
{
    events_.push_back({Event::Notice, text, 0});
}

// These filters keep call order and return an empty list when no matching event was recorded.
QVector<int> RecordingUi::update_positions() const
{
    QVector<int> out;
    for (const Event& e : events_)
        if (e.kind == Event::Update)
            out << e.position;
    return out;
}

QStringList RecordingUi::update_texts() const
{
    QStringList out;
    for (const Event& e : events_)
        if (e.kind == Event::Update)
            out << e.text;
    return out;
}

QStringList RecordingUi::notices() const
{
    QStringList out;
    for (const Event& e : events_)
        if (e.kind == Event::Notice)
            out << e.text;
    return out;
}

QByteArray picture_bytes(const QString& name)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + name.toUtf8() + QByteArray("\xFF\xD9", 2);
}

PictureServer::PictureServer() : server_(std::make_unique<httplib::Server>())
{
    // Each handler counts its request before answering, so 404 answers, redirects and stalled
    // requests are all counted under their own path.
    auto count = [this](const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
    };
    // The group takes the file name without ".jpg" and cannot contain "/"; for example,
    // /pic/P1.jpg is answered with picture_bytes("P1").
    server_->Get(R"(/pic/([^/]+)\.jpg)", [this, count](const httplib::Request& req, httplib::Response& res) {
        count(req);
        const QByteArray body = picture_bytes(QString::fromStdString(req.matches[1].str()));
        res.set_content(body.toStdString(), "image/jpeg");
    });
    server_->Get("/missing.jpg", [count](const httplib::Request& req, httplib::Response& res) {
        count(req);
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server_->Get("/moved.jpg", [count](const httplib::Request& req, httplib::Response& res) {
        count(req);
        // The target is a /pic route, so a client that followed the redirect would add a hit on
        // /pic/moved.jpg.
        res.set_redirect("/pic/moved.jpg");
    });
    server_->Get("/stall.jpg", [this, count](const httplib::Request& req, httplib::Response& res) {
        count(req);
        // The predicate form of wait rechecks released_, so a release that comes before this
        // request arrives does not leave it blocked.
        std::unique_lock lock(mutex_);
        stall_entered_ = true;
        stall_cv_.wait(lock, [this] { return released_; });
        res.set_content(picture_bytes("stall").toStdString(), "image/jpeg");
    });
    // A client that keeps its connection open would hold stop() for the whole time-out.
    server_->set_keep_alive_timeout(1);
    // Binding here rather than on the thread makes port_ known before the constructor returns, so
    // url() is usable at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the picture server cannot bind a port");
    // listen_after_bind blocks until stop(), so it runs on thread_.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

PictureServer::~PictureServer()
{
    // A handler blocked in /stall.jpg would otherwise keep stop() and the join waiting.
    release_stall();
    server_->stop();
    thread_.join();
}

QString PictureServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

int PictureServer::hits(const QString& path) const
{
    std::lock_guard lock(mutex_);
    // Paths are keyed as the request path string; a path never requested gives 0.
    const auto it = hits_.find(path.toStdString());
    return it == hits_.end() ? 0 : it->second;
}

int PictureServer::total_hits() const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [path, count] : hits_)
        n += count;
    return n;
}

bool PictureServer::stall_entered() const
{
    std::lock_guard lock(mutex_);
    return stall_entered_;
}

void PictureServer::release_stall()
{
    std::lock_guard lock(mutex_);
    // The flag is set under the mutex before notifying, so a waiter cannot miss it; from then on,
    // every later stall request is answered at once.
    released_ = true;
    stall_cv_.notify_all();
}

QString page_of(const QStringList& body_lines)
{
    QStringList lines;
    lines << "<HTML><HEAD><TITLE>禾禾比价</TITLE></HEAD>"
          << "<BODY><H3>结果</H3><TABLE>";
    lines << body_lines;
    lines << "</TABLE></BODY></HTML>";
    // Lines are joined with CRLF and end with one; a single body line gives a page of four lines.
    return lines.join("\r\n") + "\r\n";
}

namespace {
QString td(const QString& v)
{
    return "<TD>" + v + "</TD>";
}
} // namespace

QString result_page(const QVector<OfferCells>& rows, bool foot)
{
    QStringList body;
    body << "<TR class=\"head\">" << "<TH>编号</TH>";
    for (const OfferCells& o : rows) {
        // Eleven given cells, then an empty twelfth cell, then the favourite cell, which carries
        // the row's closing tag.
        body << "<TR>" << td(o.bh) << td(o.cph) << td(o.cpmc) << td(o.xtp) << td(o.dtp) << td(o.rc) << td(o.jg)
             << td(o.link) << td(o.sjlx) << td(o.cxsj) << td(o.hdxx) << "<TD></TD>" << td(o.favourite) + "</TR>";
    }
    if (foot)
        body << "<TR class=\"foot\">" << "<TD></TD>" << "<TD></TD></TR>";
    return page_of(body);
}

QString favourites_page(const QVector<FavouriteCells>& rows, bool header)
{
    QStringList body;
    if (header) {
        body << "<TR>";
        // These eleven headers plus "商家" below make twelve cells, one per FavouriteCells field.
        for (const char* h : {"序列", "用户", "商品", "商品编号", "商品名称", "小图", "大图", "收藏时间", "收藏价格",
                              "当前价格", "商品链接"})
            body << td(QString::fromUtf8(h));
        body << td("商家") + "</TR>";
    }
    for (const FavouriteCells& f : rows) {
        body << "<TR>" << td(f.ufid) << td(f.user) << td(f.scid) << td(f.cph) << td(f.cpmc) << td(f.xtp)
             << td(f.dtp) << td(f.scsj) << td(f.scjg) << td(f.gxjg) << td(f.cplj) << td(f.sjlx) + "</TR>";
    }
    return page_of(body);
}

ClientRig::ClientRig()
{
    // The database file is created in the rig's temporary folder and opened with the settings'
    // password.
    db = Database::open(dir.make_db(), settings.db_password());
    // Each query is opened at creation, so tests can read it directly.
    auto query = [this](const char* sql) {
        auto q = std::make_unique<Query>(*db, QString::fromUtf8(sql));
        q->open();
        return q;
    };
    ADOQuery1 = query("select * from word");
    ADOQuery2 = query("select * from cxnr order by jg");
    ADOQuery3 = query("select * from scnr order by scsj");
    ADOQuery4 = query("select * from cxnr order by jg");
    qry1 = query("select * from tpb");
    qry2 = query("select * from tpb");
    qry3 = query("select * from tpb");
    settings_row = std::make_unique<SettingsRow>(*qry2, settings, session);
    settings_row->open_and_read();
    session.view_mode = ViewMode::Search;
    // The trailing "/" lets file names be appended directly.
    session.temp_dir = dir.file("tmp") + "/";
    // The cache is rebuilt over the session's picture folder after the settings row has been read,
    // then its folder is created.
    cache = ThumbCache(session.picture_dir());
    cache.ensure_folder();
    IdHTTP = std::make_unique<HttpClient>(picture_http_options(2, 5));
}

bool ClientRig::start_search(const QString& word)
{
    session.search_word = word.trimmed();
    session.account_pending = false;
    // Results are emptied before the index lookup, and the result query is reopened afterwards, so
    // it shows the now empty table.
    empty_results(*ADOQuery2, *qry1);
    session.word_indexed = open_picture_index(*qry1, session.search_word);
    reopen(*ADOQuery2);
    return session.word_indexed;
}

QStringList ClientRig::column(const QString& table, const QString& field)
{
    // A fresh query reads the table's current rows whatever state the rig's own queries are in.
    Query q(*db, "select * from " + table);
    q.open();
    QStringList out;
    for (int r = 0; r < q.record_count(); ++r)
        out << q.text_at(r, field);
    return out;
}

int ClientRig::count(const QString& table)
{
    Query q(*db, "select * from " + table);
    q.open();
    return q.record_count();
}

} // namespace hh::testing
