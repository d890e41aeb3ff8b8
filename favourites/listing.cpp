#include "listing.h"

#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/cell_text.h"
#include "store/pending_row.h"
#include "platform/thumb_cache.h"
#include "settings/fix_link.h"
#include "settings/session.h"
#include "settings/settings_row.h"
#include "store/query.h"

#include <QStringList>
#include <array>

namespace hh {
namespace {

// The scnr field of each of a favourite's twelve cells, in page order.
const std::array<const char*, 12> kCellFields = {"ufid", "user", "scid", "cph",  "cpmc", "xtp",
                                                 "dtp",  "scsj", "scjg", "gxjg", "cplj", "sjlx"};
constexpr int kLinkCell = 11;

QString line_at(const QStringList& lines, int n)
{
    return n >= 0 && n < lines.size() ? lines[n] : QString();
}

bool is_row_start(const QString& line)
{
    return line.contains(QLatin1String("<TR>"));
}

bool is_header_line(const QString& line)
{
    return line.contains(QStringLiteral("序列"));
}

} // namespace

Listing::Listing(Session& session, UiPort& ui, Query& ADOQuery3, Query& qry3, SettingsRow& settings_row,
                 HttpClient& IdHTTP, const ThumbCache& cache)
    : session_(session), ui_(ui), ADOQuery3_(ADOQuery3), qry3_(qry3), settings_row_(settings_row),
      IdHTTP_(IdHTTP), cache_(cache)
{
}

void Listing::begin(bool price_drops)
{
    ui_.progress_show(price_drops ? QStringLiteral("正在获取商品降价通知，请稍后...... ")
                                  : QStringLiteral("正在获取商品收藏夹数据，请稍后...... "),
                      0);
    if (ADOQuery3_.record_count() > 0) {
        qry3_.set_sql(QStringLiteral("delete from scnr"));
        qry3_.exec_sql();
    }
    ADOQuery3_.close();
    ADOQuery3_.open();
}

ListingResult Listing::read(const PageText& Memo1, bool from_server, bool price_drops)
{
    rows_read_ = 0;
    failed_thumbnails_ = 0;
    ListingResult result;

    QStringList lines;
    lines.reserve(Memo1.line_count());
    for (int n = 0; n < Memo1.line_count(); ++n)
        lines << Memo1.page_line(n);

    int T = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        // An empty user name would match every line, and our own error page carries the
        // address with the user name in it: neither makes a favourites page.
        if (from_server &&
            (is_header_line(line) || (!session_.acct_user.isEmpty() && line.contains(session_.acct_user))))
            result.recognised = true;
        settings_row_.account_step(line, n, from_server);
        if (is_row_start(line))
            ++T;
    }

    if (T >= 2 && result.recognised) {
        int n = 0;
        for (int j = 0; j < lines.size(); ++j) {
            if (!is_row_start(lines[j]) || is_header_line(line_at(lines, j + 1)))
                continue;
            const std::array<QString, 12> cells = store_row(lines, j);
            ++n;
            const QString& cpmc = cells[4];
            const QString& sjlx = cells[11];
            ui_.progress_update((price_drops ? QStringLiteral("正在获取商品降价通知： （")
                                             : QStringLiteral("正在获取商品收藏夹数据： （")) +
                                    sjlx + QStringLiteral("） ") + cpmc,
                                (n * 100) / T + 10);
        }
        rows_read_ = n;
    }

    ui_.progress_update(price_drops ? QStringLiteral("获取商品降价通知结束 ") : QStringLiteral("获取商品收藏夹数据结束 "),
                        100);
    ui_.progress_hide();
    if (!result.recognised && ADOQuery3_.record_count() == 0) {
        ui_.notice(QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。"));
        return result;
    }
    ADOQuery3_.first();
    ui_.set_status((price_drops ? QStringLiteral("您收藏的商品共有降价通知: ") : QStringLiteral("您收藏的商品共有: ")) +
                   QString::number(ADOQuery3_.record_count()) + QStringLiteral(" 条记录"));
    result.colour_columns = true;
    return result;
}

std::array<QString, 12> Listing::store_row(const QStringList& lines, int j)
{
    std::array<QString, 12> cells;
    for (int c = 1; c <= 12; ++c) {
        const QString raw = cell_value(line_at(lines, j + c));
        if (c == kLinkCell)
            cells[c - 1] = raw.isEmpty() ? QString()
                                         : fix_link(html_to_text(raw), session_.aff_pid, session_.aff_union);
        else
            cells[c - 1] = decode_references(raw);
    }
    {
        PendingRow row(ADOQuery3_, PendingRow::Append);
        row.set(QStringLiteral("scrq"), today_number());
        row.set(QStringLiteral("bz2"), QStringLiteral("删除收藏"));
        row.set(QStringLiteral("jjcj"), QStringLiteral("精准比价"));
        for (int c = 0; c < 12; ++c)
            row.set_text(QString::fromLatin1(kCellFields[c]), cells[c]);
        row.post();
    }
    // A thumbnail that cannot be fetched stays missing and the listing goes on.
    const QString& cph = cells[3];
    if (const auto path = cache_.thumb_path(cph)) {
        if (cache_.fetch(IdHTTP_, cells[5], *path) == ThumbCache::Fetch::Failed)
            ++failed_thumbnails_;
    }
    return cells;
}

} // namespace hh
