/*
 * Produces what the service would send: picture bytes that differ by name, loopback routes that
 * serve them whole, broken or held at the gate, and text pages built from cell structs.
 * result_page and favourites_page turn each row into one line per cell and hand the lines to
 * page_of, which wraps them in the fixed head and tail.
 */
#include "service_pages.h"

#include "testing/jpeg_maker.h"

#include <QColor>
#include <httplib.h>

namespace hh::testing {

// The picture is 8 by 8, filled with a colour from the low 24 bits of the name's hash, so one name
// gives the same bytes each time within a run.
QByteArray picture_bytes(const QString& name)
{
    // A real picture, told apart by the name in a comment segment right after the start
    // marker (decoders skip comments).
    const QByteArray jpeg = make_jpeg(8, 8, QColor::fromRgb(qHash(name) & 0xFFFFFF));
    const QByteArray text = name.toUtf8();
    // The segment length counts its own two length bytes plus the text, stored high byte first; a
    // 5-byte name gives 7, written as 0x00 0x07.
    const int length = int(text.size()) + 2;
    QByteArray comment("\xFF\xFE", 2);
    comment.append(char(length >> 8)).append(char(length & 0xFF)).append(text);
    // The comment goes right after the first two bytes, the start marker, and the rest of the
    // encoded picture follows unchanged.
    return jpeg.left(2) + comment + jpeg.mid(2);
}

namespace {

// Registers every route before the server listens; the pattern routes take NAME from the first
// capture group.
void picture_routes(httplib::Server& server, Gate& gate)
{
    server.Get(R"(/pic/([^/]+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
        const QByteArray body = picture_bytes(QString::fromStdString(req.matches[1].str()));
        res.set_content(body.toStdString(), "image/jpeg");
    });
    // Answers with status 200 that are no whole picture.
    server.Get("/error-page.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>服务器忙</body></html>", "text/html");
    });
    server.Get(R"(/half/([^/]+)\.jpg)", [](const httplib::Request& req, httplib::Response& res) {
        const QByteArray whole = picture_bytes(QString::fromStdString(req.matches[1].str()));
        // Cut at half the size, 300 of 600 bytes for example, so the picture stops mid-data while
        // the status stays 200.
        res.set_content(whole.left(whole.size() / 2).toStdString(), "image/jpeg");
    });
    server.Get("/empty.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "image/jpeg");
    });
    server.Get("/missing.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server.Get("/moved.jpg", [](const httplib::Request&, httplib::Response& res) {
        // cpp-httplib's default redirect status is 302; a client that follows it gets
        // picture_bytes("moved").
        res.set_redirect("/pic/moved.jpg");
    });
    server.Get("/stall.jpg", [&gate](const httplib::Request&, httplib::Response& res) {
        // The handler thread blocks here until the gate is released, which the server's destructor
        // also does, so a held request ends when the server goes.
        gate.pass();
        res.set_content(picture_bytes("stall").toStdString(), "image/jpeg");
    });
}

QString td(const QString& v)
{
    return "<TD>" + v + "</TD>";
}

} // namespace

PictureServer::PictureServer() : LoopbackServer(picture_routes) {}

// Lines are joined with CRLF and one more CRLF is added, so every head, body and tail line ends
// with it.
QString page_of(const QStringList& body_lines)
{
    QStringList lines;
    lines << "<HTML><HEAD><TITLE>禾禾比价</TITLE></HEAD>"
          << "<BODY><H3>结果</H3><TABLE>";
    lines << body_lines;
    lines << "</TABLE></BODY></HTML>";
    return lines.join("\r\n") + "\r\n";
}

// Each row gives one line per cell, with its opening TR on a line of its own and the row's last
// cell carrying the closing TR; a null history_low leaves the fourteenth cell out rather than
// writing it empty.
QString result_page(const QVector<OfferCells>& rows, bool foot)
{
    QStringList body;
    body << "<TR class=\"head\">" << "<TH>编号</TH>";
    for (const OfferCells& o : rows) {
        body << "<TR>" << td(o.offer_number) << td(o.product_code) << td(o.product_name) << td(o.thumbnail_url)
             << td(o.large_picture_url) << td(o.popularity) << td(o.price) << td(o.link) << td(o.merchant)
             << td(o.extra_text) << td(o.offer_text) << "<TD></TD>";
        if (o.history_low.isNull())
            body << td(o.favourite) + "</TR>";
        else
            body << td(o.favourite) << td(o.history_low) + "</TR>";
    }
    // The foot row is two empty cells, the second closing the row.
    if (foot)
        body << "<TR class=\"foot\">" << "<TD></TD>" << "<TD></TD></TR>";
    return page_of(body);
}

QString favourites_page(const QVector<FavouriteCells>& rows, bool header)
{
    QStringList body;
    // The header row has twelve cells: the eleven listed, then the merchant cell that closes the
    // row.
    if (header) {
        body << "<TR>";
        for (const char* h : {"序列", "用户", "商品", "商品编号", "商品名称", "小图", "大图", "收藏时间", "收藏价格",
                              "当前价格", "商品链接"})
            body << td(QString::fromUtf8(h));
        body << td("商家") + "</TR>";
    }
    for (const FavouriteCells& f : rows) {
        body << "<TR>" << td(f.favourite_id) << td(f.user) << td(f.offer_id) << td(f.product_code)
             << td(f.product_name) << td(f.thumbnail_url) << td(f.large_picture_url) << td(f.stored_time)
             << td(f.stored_price) << td(f.current_price) << td(f.link);
        // The number of cells follows the optional fields: availability set gives fifteen (the
        // price range written even when null, as empty cells), both range fields null gives
        // twelve, and otherwise fourteen.
        if (!f.availability.isNull())
            body << td(f.merchant) << td(f.lowest_since_stored) << td(f.highest_since_stored)
                 << td(f.availability) + "</TR>";
        else if (f.lowest_since_stored.isNull() && f.highest_since_stored.isNull())
            body << td(f.merchant) + "</TR>";
        else
            body << td(f.merchant) << td(f.lowest_since_stored) << td(f.highest_since_stored) + "</TR>";
    }
    return page_of(body);
}

} // namespace hh::testing
