#include "results_model.h"

#include "grid_roles.h"

#include "platform/guarded.h"
#include "platform/page_price.h"
#include "platform/price_text.h"
#include "store/picture_index_table.h"
#include "store/query.h"
#include "store/results_table.h"

namespace hh {
namespace {

const QColor kOddRow(0xF1, 0xFE, 0xFA);
const QColor kEvenRow(0xF1, 0xF3, 0xFE);
const QColor kLinkBlue(0x00, 0x00, 0xFF);
const QColor kStarRating(0x80, 0x00, 0x40);

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

} // namespace

QVector<GridColumn> ResultsModel::designed_columns()
{
    namespace field = results_table;
    return {
        {field::picture_text, "图片", "点击下面的小图片可以浏览大图片", 70, kLeft, false},
        {field::product_name, "商品名称", "点击下面的商品名称可以进入各大电商页面", 300, kLeft, false},
        {field::comparison_text, "精准", "点击精准比价可以获取更详细的比价信息", 80, kCentre, false},
        {field::offer_text, "优惠", "", 150, kLeft, false},
        {field::price, "价格", "点击此处列表按价格排序", 80, kCentre, true},
        {field::popularity, "人气", "点击此处列表按人气排序", 80, kCentre, true},
        {field::merchant, "商家", "", 80, kCentre, false},
        {field::trust_label, "正品", "", 50, kCentre, false},
        {field::star_rating, "推荐等级", "", 90, kCentre, false},
        // The favourite column alone keeps its text at the top of the cell.
        {field::favourite_state, "收藏", "", 70, Qt::AlignHCenter | Qt::AlignTop, false},
    };
}

ResultsModel::ResultsModel(Query& results_query, Query& picture_index, QObject* parent)
    : QueryTableModel(results_query, designed_columns(),
                      {results_table::product_code, results_table::picture_text}, parent),
      picture_index_(picture_index)
{
    connect(&picture_index_, &Query::rows_reset, this, guarded_slot([this] { rebuild_index(); }));
    connect(&picture_index_, &Query::row_changed, this, guarded_slot([this](int) { rebuild_index(); }));
    connect(&picture_index_, &Query::row_removed, this, guarded_slot([this](int) { rebuild_index(); }));
    connect(&picture_index_, &Query::row_inserted, this, guarded_slot([this](int row) { add_index_row(row); }));
    rebuild_index();
}

bool ResultsModel::index_has_products() const
{
    // The index query doubles as a carrier of other statements; only tpb rows count.
    return picture_index_.is_open() &&
           picture_index_.field_names().contains(picture_index_table::product_code, Qt::CaseInsensitive);
}

void ResultsModel::rebuild_index()
{
    indexed_products_.clear();
    if (index_has_products()) {
        const int rows = picture_index_.record_count();
        indexed_products_.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const QString product = picture_index_.text_at(row, picture_index_table::product_code);
            if (!product.isEmpty())
                indexed_products_.insert(product);
        }
    }
    column_changed(0);
}

void ResultsModel::add_index_row(int row)
{
    if (!index_has_products() || row < 0 || row >= picture_index_.record_count())
        return;
    const QString product = picture_index_.text_at(row, picture_index_table::product_code);
    if (product.isEmpty() || indexed_products_.contains(product))
        return;
    indexed_products_.insert(product);
    column_changed(0);
}

void ResultsModel::set_column_colours()
{
    set_column_colour(column_of(results_table::product_name), kLinkBlue);
    set_column_colour(column_of(results_table::comparison_text), kLinkBlue);
    set_column_colour(column_of(results_table::star_rating), kStarRating);
}

QColor ResultsModel::row_colour(int row) const
{
    // By record number, so a filter or a sort recolours the rows.
    return (row + 1) % 2 == 1 ? kOddRow : kEvenRow;
}

bool ResultsModel::may_draw_thumbnail(const QString& product_code) const
{
    return indexed_products_.contains(product_code);
}

void ResultsModel::set_history_lows(QSet<QString> offer_numbers)
{
    history_lows_ = std::move(offer_numbers);
    if (const int price = column_of(results_table::price); price >= 0)
        column_changed(price);
}

QString ResultsModel::cell_mark(int row, const QString& field) const
{
    if (field != results_table::price || history_lows_.isEmpty() ||
        !history_lows_.contains(field_text(row, results_table::offer_number)))
        return {};
    return QStringLiteral("历史低价");
}

QString ResultsModel::display_text(int row, const QString& field) const
{
    const QString text = field_text(row, field);
    // A price stored before prices were read strictly may be anything: it is not shown.
    if (field == results_table::price && !readable_price(text))
        return {};
    return text;
}

QueryTableModel::PaintedText ResultsModel::painted_text(int row, const QString& field) const
{
    PaintedText painted;
    if (field == results_table::popularity) {
        painted.text =
            popularity_text(field_text(row, results_table::popularity), field_text(row, results_table::merchant));
    } else if (field == results_table::price) {
        painted.text = price_text(field_text(row, results_table::price));
    } else if (field == results_table::favourite_state) {
        const QString state = field_text(row, results_table::favourite_state);
        painted.offset = 5;
        if (state == favourite_invitation()) {
            painted.text = state;
            painted.colour = kLinkBlue;
        } else if (state == favourite_added()) {
            painted.text = state;
        }
    }
    return painted;
}

} // namespace hh
