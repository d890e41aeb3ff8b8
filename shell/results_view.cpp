/*
 * Builds the results view's widgets and joins them: a search bar, a grid over a ResultsModel whose
 * shown rows FilteredResults picks from the ResultsStore, and eight merchant boxes that refilter
 * those rows. The constructor makes the stores and the page reader first, then build() makes the
 * widgets, and only then the model, filter, actions and thumbnail fetch, which need the grid or
 * the model; wire() connects everything, the search included. Column widths, the row menu and the
 * price-history window also live here.
 */
#include "results_view.h"
#include "thumbnail_fetch.h"

#include "price_cells.h"
#include "row_menu.h"
#include "search_flow.h"
#include "view_frame.h"

#include "history/price_chart_window.h"
#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "platform/thumb_cache.h"
#include "platform/ui_port.h"
#include "search/merchant_filter.h"
#include "search/result_ingestion.h"
#include "search/thumb_fetcher.h"
#include "settings/session.h"
#include "store/picture_index_store.h"
#include "store/results_store.h"
#include "store/results_table.h"
#include "views/data_grid.h"
#include "views/filtered_results.h"
#include "views/grid_actions.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hh {
namespace {

// Caption and x position of each merchant box by index, matching merchant_boxes_; index 0 is "全部".
const char* const kBoxCaptions[8] = {"全部", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
const int kBoxX[8] = {20, 88, 173, 273, 373, 463, 553, 658};

// Tells wire_price_cells which field is a price: its name equals results_table::price, case
// ignored.
bool is_price_field(const QString& field)
{
    return field.compare(results_table::price, Qt::CaseInsensitive) == 0;
}

} // namespace

// Members start in declaration order: results_owner_ comes before results_, so the reference binds
// to a made store, and reader_ comes last, after results_ it is given.
ResultsView::ResultsView(QWidget& window, const GridContext& context, const ThumbCache& cache, Needs needs)
    : QObject(&window), window_(window), results_owner_(std::make_unique<ResultsStore>(needs.database)),
      results_(*results_owner_), context_(context), cache_(cache), needs_(needs),
      picture_index_(std::make_unique<PictureIndexStore>(needs.database)),
      reader_(std::make_unique<ResultIngestion>(needs.session, needs.ui, needs.database, results_, needs.settings_row))
{
    setObjectName("results_view");
    search_page_ = new PageHolder(needs.page_options, this);
    search_page_->setObjectName("search_page");
    build(window);
    // The model needs grid_ from build(); rows_shown_ needs the model and actions_ the grid, so
    // this order holds.
    model_ = new ResultsModel(this);
    model_->setObjectName("results_model");
    model_->set_cache(cache);
    grid_->setModel(model_);
    rows_shown_ = std::make_unique<FilteredResults>(results_, *model_);
    actions_ = new ResultsActions(*grid_, results_, *rows_shown_, context, this);
    thumbnails_ = new ThumbnailFetch(*grid_->viewport(), {}, this);
    wire();
}

ResultsView::~ResultsView() = default;

void ResultsView::build(QWidget& window)
{
    using namespace view_frame;
    frame_ = panel(&window, "search_view");
    auto* search_bar = panel(frame_, "search_bar");
    search_bar->setFixedHeight(70);
    search_bar->setFrameShape(QFrame::Panel);
    search_bar->setFrameShadow(QFrame::Raised);
    search_bar->setMouseTracking(true);
    // The window hears this bar's events; mouse tracking gives it pointer moves with no button
    // held.
    search_bar->installEventFilter(&window);
    placed<QLabel>(search_bar, "word_label", 24, 24)->setText(QStringLiteral("商品名称或型号："));
    word_edit_ = placed<QLineEdit>(search_bar, "word_edit", 144, 20, 617, 22);
    search_button_ = placed<QPushButton>(search_bar, "search_button", 792, 11, 169, 40);
    search_button_->setText(QStringLiteral(" 智能比价搜索"));
    search_button_->setCursor(Qt::PointingHandCursor);
    auto* results_frame = panel(frame_, "results_frame");
    grid_ = new DataGrid(DataGrid::Kind::Results, results_frame);
    grid_->setObjectName("results_grid");
    auto* results_layout = new QVBoxLayout(results_frame);
    results_layout->setContentsMargins(0, 0, 0, 0);
    results_layout->addWidget(grid_);
    auto* merchant_bar = panel(frame_, "merchant_bar");
    merchant_bar->setFixedHeight(55);
    merchant_bar->setFrameShape(QFrame::Panel);
    merchant_bar->setFrameShadow(QFrame::Raised);
    merchant_bar->setMouseTracking(true);
    merchant_bar->installEventFilter(&window);
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "merchant_box_" + QByteArray::number(i);
        auto* box = placed<QCheckBox>(merchant_bar, name.constData(), kBoxX[i], 16);
        box->setText(QString::fromUtf8(kBoxCaptions[i]));
        box->setFont(song(15));
        box->setChecked(true);
        box->adjustSize();
        merchant_boxes_[i] = box;
    }
    auto* view_layout = new QVBoxLayout(frame_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->setSpacing(0);
    view_layout->addWidget(search_bar);
    view_layout->addWidget(results_frame, 1);
    view_layout->addWidget(merchant_bar);
    frame_->hide();
}

void ResultsView::wire()
{
    connect(search_button_, &QPushButton::clicked, this, guarded_slot([this] { search(); }));
    connect(word_edit_, &QLineEdit::returnPressed, this, guarded_slot([this] { search(); }));
    // A box changed from code runs its handler as a click would.
    for (int i = 0; i < 8; ++i)
        connect(merchant_boxes_[i], &QCheckBox::toggled, this, guarded_slot([this, i] { on_merchant_box_toggled(i); }));
    // As long as this view lives, a click on a price opens that row's history and a right click
    // opens the row menu.
    wire_price_cells(*grid_, *this, {is_price_field, [this](int row) { open_price_history(row); },
                                     [this](const QPoint& pos) { show_row_menu(pos); }});
    wire_search();
}

int ResultsView::row_count() const
{
    return model_->rowCount();
}

void ResultsView::lay_out(int outer_width)
{
    const int ow = outer_width;
    // For an outer width of 1000 the columns get 70, 260, 40, 100, 90, 111, 66, 66, 83 and 66;
    // integer division rounds each share down.
    const int widths[10] = {70, ow / 4 + 10, ow / 25, ow / 10, ow / 11, ow / 9, ow / 15, ow / 15, ow / 12, ow / 15};
    for (int c = 0; c < 10; ++c)
        grid_->setColumnWidth(c, widths[c]);
    grid_->viewport()->update();
}

// Merchant filter

void ResultsView::tick_every_merchant()
{
    bool changed = false;
    for (QCheckBox* box : merchant_boxes_) {
        if (box->isChecked())
            continue;
        // The blocker keeps toggled silent, so the filter runs once below rather than once per
        // box, and not at all when every box was already ticked.
        const QSignalBlocker quiet(box);
        box->setChecked(true);
        changed = true;
    }
    if (changed)
        apply_merchant_filter();
}

void ResultsView::on_merchant_box_toggled(int index)
{
    QCheckBox* box = merchant_boxes_[index];
    // "全部" ticks every merchant; clearing one merchant clears "全部".
    if (index == 0) {
        // Ticking 全部 ticks boxes 1 to 7, each firing its own handler and filter; boxes already
        // ticked fire nothing. Clearing 全部 changes no other box.
        if (box->isChecked())
            for (int i = 1; i < 8; ++i)
                merchant_boxes_[i]->setChecked(true);
    } else if (!box->isChecked()) {
        merchant_boxes_[0]->setChecked(false);
    }
    apply_merchant_filter();
}

void ResultsView::apply_merchant_filter()
{
    // ticked_merchants turns the eight states, 全部 included, into what FilteredResults filters by.
    std::array<bool, 8> boxes{};
    for (int i = 0; i < 8; ++i)
        boxes[i] = merchant_boxes_[i]->isChecked();
    rows_shown_->filter(ticked_merchants(boxes), context_.ui);
}

// Row menu

void ResultsView::show_row_menu(const QPoint& pos)
{
    RowMenu menu(*grid_, results_table::offer_number, pos);
    // Product actions are added only for a click on a row; the separator and the export come
    // either way.
    if (menu.on_row()) {
        menu.add("open_product_action", QStringLiteral("打开商品页面"), [this](int row) { actions_->open_product_page(row); });
        menu.add("comparison_action", QStringLiteral("精准比价"), [this](int row) { actions_->open_comparison_page(row); });
        // The last argument comes from the row: true only while its favourite state reads as the
        // invitation, and for 查看大图 only when a large picture URL is set.
        menu.add("add_favourite_action", QStringLiteral("加入收藏"), [this](int row) { actions_->add_favourite(row); },
                 menu.text(results_table::favourite_state) == favourite_invitation());
        menu.add_separator();
        menu.add_copy("copy_link_action", QStringLiteral("复制商品链接"), results_table::product_link,
                      QStringLiteral("商品链接已复制"), context_.ui);
        menu.add_copy("copy_name_action", QStringLiteral("复制商品名称"), results_table::product_name,
                      QStringLiteral("商品名称已复制"), context_.ui);
        menu.add("big_picture_action", QStringLiteral("查看大图"), [this](int row) { actions_->show_big_picture(row); },
                 !menu.text(results_table::large_picture_url).isEmpty());
        menu.add("price_history_action", QStringLiteral("价格走势…"), [this](int row) { open_price_history(row); });
    }
    menu.add_separator();
    // The file name is made when the export asks, from the page word at that moment.
    menu.add_export(window_, [this] {
        return QStringLiteral("比价结果-%1").arg(file_name_part(actions_->page_word()));
    }, context_.ui);
    menu.popup();
}

void ResultsView::open_price_history(int row)
{
    // A row outside the model, or an offer number of 0, opens nothing.
    if (row < 0 || row >= model_->rowCount())
        return;
    const ResultRow& offer = model_->row(row);
    if (offer.offer_number == 0)
        return;
    PriceChartWindow::open(&window_, context_.settings, QString::number(offer.offer_number), offer.product_name);
}

} // namespace hh
