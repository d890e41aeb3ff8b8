#include "favourites_model.h"

#include "grid_roles.h"
#include "platform/price_text.h"
#include "store/query.h"

#include <QFont>

namespace hh {
namespace {

const QColor kRow(0xEE, 0xF7, 0xFF);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kRose(0xFF, 0x00, 0x00);
const QColor kFell(0x00, 0x80, 0x00);

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

QFont current_price_font()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(15);
    f.setBold(true);
    return f;
}

} // namespace

QVector<GridColumn> FavouritesModel::designed_columns()
{
    return {
        {"bz1", "图片", "点击下面的小图片可以浏览大图片", 77, kCentre, false},
        {"cpmc", "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, kLeft, false},
        {"jjcj", "精准", "点击精准比价可以获取更详细的比价信息", 80, kCentre, false},
        {"scsj", "收藏时间", "", 150, kCentre, false},
        {"scjg", "收藏价格", "", 80, kCentre, false},
        {"gxjg", "更新价格", "", 80, kCentre, false},
        {"sjlx", "商家", "", 80, kCentre, false},
        {"bz2", "操作", "", 70, kCentre, false},
    };
}

FavouritesModel::FavouritesModel(Query& ADOQuery3, QObject* parent)
    : QueryTableModel(ADOQuery3, designed_columns(), parent)
{
}

void FavouritesModel::set_column_colours()
{
    set_column_colour(1, kBlue);
    set_column_colour(2, kBlue);
    set_column_colour(7, kBlue);
}

QColor FavouritesModel::row_colour(int) const
{
    return kRow;
}

QVariant FavouritesModel::column_font(const QString& field) const
{
    return field == QLatin1String("gxjg") ? QVariant(current_price_font()) : QVariant();
}

bool FavouritesModel::may_draw_thumbnail(const QString&) const
{
    return true;   // no picture index for favourites
}

QueryTableModel::Painted FavouritesModel::painted(int row, const QString& f) const
{
    Painted p;
    if (f == QLatin1String("scjg")) {
        p.text = price_text(text(row, "scjg"));
    } else if (f == QLatin1String("gxjg")) {
        const PriceChange change = current_price_text(text(row, "scjg"), text(row, "gxjg"));
        p.text = change.text;
        if (change.kind == PriceChange::Up)
            p.colour = kRose;
        else if (change.kind == PriceChange::Down)
            p.colour = kFell;
    }
    return p;
}

} // namespace hh
