#include "results_model.h"

#include "grid_roles.h"
#include "platform/price_text.h"
#include "store/query.h"


namespace hh {
namespace {

const QColor kOddRow(0xF1, 0xFE, 0xFA);
const QColor kEvenRow(0xF1, 0xF3, 0xFE);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kRating(0x80, 0x00, 0x40);

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

} // namespace

QVector<GridColumn> ResultsModel::designed_columns()
{
    return {
        {"bz1", "图片", "点击下面的小图片可以浏览大图片", 70, kLeft, false},
        {"cpmc", "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, kLeft, false},
        {"bz2", "精准", "点击精准比价可以获取更详细的比价信息", 80, kCentre, false},
        {"hdxx", "优惠", "", 150, kLeft, false},
        {"jg", "价格", "点击此处列表按价格排序", 80, kCentre, true},
        {"rc", "人气", "点击此处列表按人气排序", 80, kCentre, true},
        {"sjlx", "商家", "", 80, kCentre, false},
        {"zpbz", "正品", "", 50, kCentre, false},
        {"pjjb", "推荐等级", "", 90, kCentre, false},
        // The favourite column alone keeps its text at the top of the cell.
        {"check", "收藏", "", 70, Qt::AlignHCenter | Qt::AlignTop, false},
    };
}

ResultsModel::ResultsModel(Query& ADOQuery2, Query& picture_index, QObject* parent)
    : QueryTableModel(ADOQuery2, designed_columns(), parent), picture_index_(picture_index)
{
    connect(&picture_index_, &Query::rows_reset, this, &ResultsModel::rebuild_index);
    connect(&picture_index_, &Query::row_changed, this, &ResultsModel::rebuild_index);
    connect(&picture_index_, &Query::row_removed, this, &ResultsModel::rebuild_index);
    connect(&picture_index_, &Query::row_inserted, this, &ResultsModel::add_index_row);
    rebuild_index();
}

void ResultsModel::rebuild_index()
{
    index_.clear();
    // The index query doubles as a carrier of other statements; only tpb rows count.
    if (picture_index_.is_open() && picture_index_.field_names().contains("tpid", Qt::CaseInsensitive)) {
        const int n = picture_index_.record_count();
        index_.reserve(n);
        for (int r = 0; r < n; ++r) {
            const QString tpid = picture_index_.text_at(r, "tpid");
            if (!tpid.isEmpty())
                index_.insert(tpid);
        }
    }
    column_changed(0);
}

void ResultsModel::add_index_row(int row)
{
    if (!picture_index_.field_names().contains("tpid", Qt::CaseInsensitive) || row < 0 ||
        row >= picture_index_.record_count())
        return;
    const QString tpid = picture_index_.text_at(row, "tpid");
    if (tpid.isEmpty() || index_.contains(tpid))
        return;
    index_.insert(tpid);
    column_changed(0);
}

void ResultsModel::set_column_colours()
{
    set_column_colour(1, kBlue);
    set_column_colour(2, kBlue);
    set_column_colour(8, kRating);
}

QColor ResultsModel::row_colour(int row) const
{
    // By record number, so a filter or a sort recolours the rows.
    return (row + 1) % 2 == 1 ? kOddRow : kEvenRow;
}

bool ResultsModel::may_draw_thumbnail(const QString& cph) const
{
    return index_.contains(cph);
}

QueryTableModel::Painted ResultsModel::painted(int row, const QString& f) const
{
    Painted p;
    if (f == QLatin1String("rc")) {
        p.text = popularity_text(text(row, "rc"), text(row, "sjlx"));
    } else if (f == QLatin1String("jg")) {
        p.text = price_text(text(row, "jg"));
    } else if (f == QLatin1String("check")) {
        const QString state = text(row, "check");
        p.offset = 5;
        if (state == QStringLiteral("点击收藏")) {
            p.text = state;
            p.colour = kBlue;
        } else if (state == QStringLiteral("已收藏")) {
            p.text = state;
        }
    }
    return p;
}

} // namespace hh
