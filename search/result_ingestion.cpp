#include "result_ingestion.h"

#include "platform/page_capture.h"
#include "platform/page_text.h"
#include "platform/cell_text.h"
#include "store/pending_row.h"
#include "search/ratings.h"
#include "platform/thumb_cache.h"
#include "settings/fix_link.h"
#include "settings/session.h"
#include "settings/settings_row.h"
#include "store/query.h"

#include <QStringList>

namespace hh {
namespace {

const QString kWaiting = QStringLiteral("正在进行智能比价搜索，请稍后...... ");

QString line_at(const QStringList& lines, int n)
{
    return n >= 0 && n < lines.size() ? lines[n] : QString();
}

} // namespace

ResultIngestion::ResultIngestion(Session& session, UiPort& ui, Query& ADOQuery1, Query& ADOQuery2, Query& qry1,
                                 SettingsRow& settings_row, HttpClient& IdHTTP, const ThumbCache& cache)
    : session_(session), ui_(ui), ADOQuery1_(ADOQuery1), ADOQuery2_(ADOQuery2), qry1_(qry1),
      settings_row_(settings_row), IdHTTP_(IdHTTP), cache_(cache)
{
}

void ResultIngestion::read(const PageText& mmo1, bool from_server)
{
    rows_read_ = 0;
    failed_thumbnails_ = 0;
    int k = 0;
    int j = 0;
    ui_.progress_show(kWaiting, 20);

    // Each line is cut once; both passes and the row reader use the same copies.
    QStringList lines;
    lines.reserve(mmo1.line_count());
    for (int n = 0; n < mmo1.line_count(); ++n)
        lines << mmo1.page_line(n);

    for (int n = 0; n < lines.size(); ++n) {
        if (session_.account_pending)
            settings_row_.account_step(lines[n], n, from_server);
        if (lines[n].contains(QLatin1String("<TD></TD>")))
            ++k;
    }

    count_word();

    if (k > 1) {
        for (int L = 0; L < lines.size(); ++L)
            if (lines[L].contains(QLatin1String("<TR>")))
                read_row(lines, L, k, j);
    }
    rows_read_ = j;

    ADOQuery2_.first();
    ui_.progress_update(QStringLiteral("智能比价搜索结束 "), 100);
    ui_.progress_hide();
    ui_.set_status(QStringLiteral("本次搜索结果有: ") + QString::number(ADOQuery2_.record_count()) +
                   QStringLiteral(" 条记录"));
    if (!session_.account_pending && ADOQuery2_.record_count() == 0)
        ui_.notice(QStringLiteral("可能当前网络没有连接，请检查连通后再次搜索。"));
}

void ResultIngestion::count_word()
{
    if (ADOQuery1_.locate(QStringLiteral("word"), session_.search_word)) {
        PendingRow row(ADOQuery1_, PendingRow::Edit);
        row.set(QStringLiteral("count"), ADOQuery1_.field_int(QStringLiteral("count")) + 1);
        row.post();
    } else {
        PendingRow row(ADOQuery1_, PendingRow::Append);
        row.set(QStringLiteral("word"), session_.search_word);
        row.post();
    }
}

void ResultIngestion::read_row(const QStringList& lines, int L, int k, int& j)
{
    auto cell = [&](int offset) { return decode_references(cell_value(line_at(lines, L + offset))); };

    // A row without an offer number is no result row; the page's other rows still are.
    const std::optional<qint64> bh = whole_number(cell(1));
    if (!bh)
        return;
    const QString cph = cell(2);
    const QString cpmc = cell(3);
    const QString xtp = cell(4);
    const QString dtp = cell(5);
    const QString rc = cell(6);
    const QString jg = cell(7);
    // The link is markup: rendered to text (which decodes its references), then given
    // the client's affiliate identifiers.
    const QString raw_link = cell_value(line_at(lines, L + 8));
    const QString cplj =
        raw_link.isEmpty() ? QString() : fix_link(html_to_text(raw_link), session_.aff_pid, session_.aff_union);
    const QString sjlx = cell(9);
    const QString cxsj = cell(10);
    const QString hdxx = cell(11);
    const bool favourite = line_at(lines, L + 13).contains(QLatin1String("Yes"));
    // A popularity that is no whole number is stored as no popularity at all.
    const std::optional<qint64> popularity = whole_number(rc);

    {
        PendingRow row(ADOQuery2_, PendingRow::Append);
        row.set(QStringLiteral("bh"), *bh);
        row.set(QStringLiteral("bz1"), QStringLiteral("加载中…"));
        row.set(QStringLiteral("bz2"), QStringLiteral("精准比价"));
        row.set(QStringLiteral("cxrq"), today_number());
        row.set_text(QStringLiteral("cph"), cph);
        row.set_text(QStringLiteral("cpmc"), cpmc);
        row.set_text(QStringLiteral("xtp"), xtp);
        row.set_text(QStringLiteral("dtp"), dtp);
        if (popularity)
            row.set_text(QStringLiteral("rc"), rc);
        row.set_text(QStringLiteral("jg"), jg);
        row.set_text(QStringLiteral("cplj"), cplj);
        row.set_text(QStringLiteral("sjlx"), sjlx);
        row.set_text(QStringLiteral("cxsj"), cxsj);
        row.set_text(QStringLiteral("hdxx"), hdxx);
        if (popularity) {
            row.set_text(QStringLiteral("zpbz"), get_zpbz(*popularity, sjlx, cpmc));
            row.set_text(QStringLiteral("pjjb"), get_pjjb(*popularity, sjlx, cpmc));
        }
        row.set(QStringLiteral("check"), favourite ? QStringLiteral("已收藏") : QStringLiteral("点击收藏"));
        row.post();
    }

    ++j;
    ui_.progress_update(QStringLiteral("正在进行智能比价搜索： （") + sjlx + QStringLiteral("） ") + cpmc,
                        20 + (j * 100) / k);

    if (session_.word_indexed)
        return;
    if (j <= 12) {
        // A thumbnail that cannot be fetched stays missing; a later writer fetches it.
        if (const auto path = cache_.thumb_path(cph)) {
            if (cache_.fetch(IdHTTP_, xtp, *path) == ThumbCache::Fetch::Failed)
                ++failed_thumbnails_;
        }
    }
    PendingRow index(qry1_, PendingRow::Append);
    index.set(QStringLiteral("word"), session_.search_word);
    index.set_text(QStringLiteral("tpid"), cph);
    index.set(QStringLiteral("bh"), QString::number(*bh));
    index.post();
}

} // namespace hh
