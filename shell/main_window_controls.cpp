// The main window's controls: the tool bar, the three views and the status bar, the
// wiring of their events to the handlers, and the tool bar's own small actions.
#include "main_window.h"

#include "about_window.h"
#include "artwork.h"
#include "clickable_label.h"
#include "hot_words.h"

#include "links/outbound_links.h"
#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "search/thumb_fetcher.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/preview_panel.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hh {
namespace {

QFont song(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}

QFrame* panel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setAutoFillBackground(true);
    return p;
}

template <typename W>
W* placed(QWidget* parent, const char* name, int x, int y, int w = -1, int h = -1)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    if (w < 0)
        widget->move(x, y);
    else
        widget->setGeometry(x, y, w, h);
    return widget;
}

// Runs handler, guarded, whenever signal fires; the signal's arguments are not passed on.
template <typename Sender, typename Signal, typename Handler>
void connect_guarded(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    QObject::connect(sender, signal, context, [handler] { guarded(handler); });
}


const char* const kBoxCaptions[8] = {"全部", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
const int kBoxX[8] = {20, 88, 173, 273, 373, 463, 553, 658};

} // namespace

void MainWindow::build_tool_bar()
{
    tool_bar_ = panel(this, "tool_bar");
    tool_bar_->setMouseTracking(true);
    tool_bar_->installEventFilter(this);
    struct Button {
        QToolButton** slot;   // null: a separator
        const char* name;
        const char* caption;
        int picture;
    };
    const Button buttons[] = {
        {&search_view_button_, "search_view_button", "   网购比价搜索   ", 18},
        {&favourites_button_, "favourites_button", "商品收藏夹", 11},
        {&price_drops_button_, "price_drops_button", "商品降价通知", 14},
        {nullptr, nullptr, nullptr, 0},
        {&directory_button_, "directory_button", "网购网址", 13},
        {&site_button_, "site_button", "官方网站", 6},
        {&feedback_button_, "feedback_button", "用户反馈", 3},
        {&about_button_, "about_button", "关于软件", 8},
        {nullptr, nullptr, nullptr, 0},
        {&close_button_, "close_button", "关闭窗口", 9},
    };
    int x = 2;   // after the leading separator
    for (const Button& b : buttons) {
        if (!b.slot) {
            x += 2;
            continue;
        }
        auto* button = placed<QToolButton>(tool_bar_, b.name, x, 0, 97, 55);
        button->setText(QString::fromUtf8(b.caption));
        button->setIcon(artwork::tool_picture(b.picture));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        *b.slot = button;
        x += 97;
    }
}

void MainWindow::build_start_page()
{
    start_page_ = panel(this, "start_page");
    start_page_->setFrameShape(QFrame::StyledPanel);
    start_page_->setFrameShadow(QFrame::Sunken);
    start_panel_ = placed<QFrame>(start_page_, "start_panel", 0, 0, 810, 500);
    placed<QLabel>(start_panel_, "start_word_label", 24, 48)->setText(QStringLiteral("商品名称或型号："));
    start_word_edit_ = placed<QLineEdit>(start_panel_, "start_word_edit", 152, 44, 456, 22);
    start_search_button_ = placed<QPushButton>(start_panel_, "start_search_button", 625, 35, 169, 40);
    start_search_button_->setText(QStringLiteral(" 智能比价搜索"));
    start_search_button_->setCursor(Qt::PointingHandCursor);
    placed<QLabel>(start_panel_, "hot_words_label", 24, 88)->setText(QStringLiteral("热门搜索关键字："));
    QFont hot_word_font = song(15);
    hot_word_font.setUnderline(true);
    QPalette hot_word_palette = start_panel_->palette();
    hot_word_palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    for (int r = 0; r < kHotWordRows; ++r) {
        for (int c = 1; c <= kHotWordColumns; ++c) {
            // Named by row (from 0) and column (from 1): hot_word_33 is "iphone5".
            const QByteArray name = "hot_word_" + QByteArray::number(r) + QByteArray::number(c);
            auto* label = placed<ClickableLabel>(start_panel_, name.constData(), 25 + 100 * (c - 1), 123 + 40 * r);
            label->setText(QString::fromUtf8(kHotWords[r][c - 1]));
            label->setFont(hot_word_font);
            // The colour by the palette, not a style sheet of each label's own: 48 of those
            // were parsed and applied one by one at start.
            label->setPalette(hot_word_palette);
            label->setCursor(Qt::PointingHandCursor);
            label->adjustSize();
            hot_words_ << label;
        }
    }
    placed<QLabel>(start_panel_, "merchants_label", 24, 383)->setText(QStringLiteral("电子商务联盟："));
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "merchant_logo_" + QByteArray::number(i + 1);
        auto* logo = placed<ClickableLabel>(start_panel_, name.constData(), 25 + 100 * i, 417, 80, 33);
        logo->setPixmap(artwork::merchant_logo(i + 1));
        logo->setScaledContents(true);
        logo->setCursor(Qt::PointingHandCursor);
        merchant_logos_[i] = logo;
    }
}

void MainWindow::build_search_view()
{
    search_view_ = panel(this, "search_view");
    search_bar_ = panel(search_view_, "search_bar");
    search_bar_->setFixedHeight(70);
    search_bar_->setFrameShape(QFrame::Panel);
    search_bar_->setFrameShadow(QFrame::Raised);
    search_bar_->setMouseTracking(true);
    search_bar_->installEventFilter(this);
    placed<QLabel>(search_bar_, "word_label", 24, 24)->setText(QStringLiteral("商品名称或型号："));
    word_edit_ = placed<QLineEdit>(search_bar_, "word_edit", 144, 20, 617, 22);
    search_button_ = placed<QPushButton>(search_bar_, "search_button", 792, 11, 169, 40);
    search_button_->setText(QStringLiteral(" 智能比价搜索"));
    search_button_->setCursor(Qt::PointingHandCursor);
    results_frame_ = panel(search_view_, "results_frame");
    results_grid_ = new DataGrid(DataGrid::Kind::Results, results_frame_);
    results_grid_->setObjectName("results_grid");
    auto* results_layout = new QVBoxLayout(results_frame_);
    results_layout->setContentsMargins(0, 0, 0, 0);
    results_layout->addWidget(results_grid_);
    merchant_bar_ = panel(search_view_, "merchant_bar");
    merchant_bar_->setFixedHeight(55);
    merchant_bar_->setFrameShape(QFrame::Panel);
    merchant_bar_->setFrameShadow(QFrame::Raised);
    merchant_bar_->setMouseTracking(true);
    merchant_bar_->installEventFilter(this);
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "merchant_box_" + QByteArray::number(i);
        auto* box = placed<QCheckBox>(merchant_bar_, name.constData(), kBoxX[i], 16);
        box->setText(QString::fromUtf8(kBoxCaptions[i]));
        box->setFont(song(15));
        box->setChecked(true);
        box->adjustSize();
        merchant_boxes_[i] = box;
    }
    auto* view_layout = new QVBoxLayout(search_view_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->setSpacing(0);
    view_layout->addWidget(search_bar_);
    view_layout->addWidget(results_frame_, 1);
    view_layout->addWidget(merchant_bar_);
    search_view_->hide();
}

void MainWindow::build_listing_view()
{
    listing_view_ = panel(this, "listing_view");
    favourites_grid_ = new DataGrid(DataGrid::Kind::Favourites, listing_view_);
    favourites_grid_->setObjectName("favourites_grid");
    auto* view_layout = new QVBoxLayout(listing_view_);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->addWidget(favourites_grid_);
    listing_view_->hide();
}

void MainWindow::build_status_bar()
{
    status_bar_ = new QStatusBar(this);
    status_bar_->setObjectName("status_bar");
    status_bar_->setSizeGripEnabled(false);
    const int widths[3] = {240, 350, 50};
    const QString fixed[3] = {
        QString(), QStringLiteral(" 温馨提示：本软件只提供比价服务，交易服务由各大电商提供。"),
        QStringLiteral("电商联盟：淘宝网、京东商城、亚马逊、当当网、苏宁易购、一号店……")};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(fixed[i], status_bar_);
        label->setObjectName(QStringLiteral("status_panel_%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(widths[i]);
        if (i < 2)
            label->setFixedWidth(widths[i]);
        status_bar_->addWidget(label, i == 2 ? 1 : 0);
        status_panels_[i] = label;
    }
}

void MainWindow::wire()
{
    results_model_ = new ResultsModel(*results_query_, *picture_index_query_, this);
    results_model_->setObjectName("results_model");
    results_grid_->setModel(results_model_);
    favourites_model_ = new FavouritesModel(*favourites_query_, this);
    favourites_model_->setObjectName("favourites_model");
    favourites_grid_->setModel(favourites_model_);
    const GridContext grid_context{*preview_panel_, session_, settings_, *this, *browser_};
    results_actions_ = new ResultsActions(*results_grid_, *results_query_, grid_context, this);
    favourites_actions_ = new FavouritesActions(*favourites_grid_, *favourites_query_,
                                                [this] { return frameGeometry().height(); }, grid_context, this);

    connect_guarded(search_view_button_, &QToolButton::clicked, this, [this] { on_search_view_clicked(); });
    connect_guarded(favourites_button_, &QToolButton::clicked, this, [this] { on_favourites_clicked(); });
    connect_guarded(price_drops_button_, &QToolButton::clicked, this, [this] { on_price_drops_clicked(); });
    connect_guarded(directory_button_, &QToolButton::clicked, this,
                    [this] { on_link_clicked(OutboundLink::Directory); });
    connect_guarded(site_button_, &QToolButton::clicked, this, [this] { on_link_clicked(OutboundLink::Site); });
    connect_guarded(feedback_button_, &QToolButton::clicked, this,
                    [this] { on_link_clicked(OutboundLink::Feedback); });
    connect_guarded(about_button_, &QToolButton::clicked, this, [this] { on_about_clicked(); });
    connect_guarded(close_button_, &QToolButton::clicked, this, [this] { on_close_clicked(); });
    // The logos follow the links' order from Taobao on.
    for (int i = 0; i < 8; ++i) {
        const auto link = static_cast<OutboundLink>(int(OutboundLink::Taobao) + i);
        connect_guarded(merchant_logos_[i], &ClickableLabel::clicked, this, [this, link] { on_link_clicked(link); });
    }
    connect_guarded(search_button_, &QPushButton::clicked, this, [this] { on_search_clicked(); });
    connect_guarded(start_search_button_, &QPushButton::clicked, this, [this] { on_start_search_clicked(); });
    for (ClickableLabel* label : hot_words_)
        connect_guarded(label, &ClickableLabel::clicked, this, [this, label] { on_hot_word_clicked(label); });
    // A box changed from code runs its handler as a click would.
    for (int i = 0; i < 8; ++i)
        connect_guarded(merchant_boxes_[i], &QCheckBox::toggled, this, [this, i] { on_merchant_box_toggled(i); });
    connect(search_page_, &PageHolder::document_complete, this,
            guarded_slot([this](bool from_server) { on_search_page_complete(from_server); }));
    connect_guarded(thumbnail_repaint_timer_, &QTimer::timeout, this, [this] { repaint_thumbnails(); });
    wire_menus_and_keys();
}

void MainWindow::enable_view_buttons(bool search_view, bool favourites, bool price_drops)
{
    search_view_button_->setEnabled(search_view);
    favourites_button_->setEnabled(favourites);
    price_drops_button_->setEnabled(price_drops);
}

void MainWindow::show_view(QFrame* view)
{
    // A large picture still on its way belongs to the rows of the view being left.
    preview_panel_->drop_pending();
    // So do the thumbnails still to come: the page left behind needs none of them, and
    // their fetch ends at its next step instead of filling the picture folder.
    if (view != search_view_ && fetchers_)
        fetchers_->stop_all(std::chrono::milliseconds(0));
    if (view != listing_view_)
        drop_listing_thumbnails();
    for (QFrame* v : {search_view_, listing_view_, start_page_}) {
        v->setVisible(v == view);
        v->repaint();
    }
}

// The tool bar's own actions

void MainWindow::on_link_clicked(OutboundLink link)
{
    browser_->open(outbound_address(link, settings_));
}

void MainWindow::on_about_clicked()
{
    auto* about = new AboutWindow(windowTitle(), this);
    about->show();
}

void MainWindow::on_close_clicked()
{
    close();
}

} // namespace hh
