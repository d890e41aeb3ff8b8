// The main window's controls: the tool bar and the status bar, the wiring of their events
// and the views' to the handlers, switching views, and the tool bar's own small actions.
#include "main_window.h"

#include "about_window.h"
#include "artwork.h"
#include "listing_view.h"
#include "preferences_window.h"
#include "results_view.h"
#include "start_page.h"
#include "view_frame.h"

#include "favourites/favourite_requests.h"
#include "links/outbound_links.h"
#include "platform/guarded.h"
#include "platform/page_holder.h"
#include "search/thumb_fetcher.h"
#include "views/grid_actions.h"
#include "views/preview_panel.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace hh {
namespace {

using view_frame::panel;
using view_frame::placed;

// Runs handler, guarded, whenever signal fires; the signal's arguments are not passed on.
template <typename Sender, typename Signal, typename Handler>
void connect_guarded(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    QObject::connect(sender, signal, context, [handler] { guarded(handler); });
}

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

void MainWindow::build_status_bar()
{
    status_bar_ = new QStatusBar(this);
    status_bar_->setObjectName("status_bar");
    status_bar_->setSizeGripEnabled(false);
    const int widths[3] = {240, 350, 50};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(status_bar_);
        label->setObjectName(QStringLiteral("status_panel_%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(widths[i]);
        if (i < 2)
            label->setFixedWidth(widths[i]);
        status_bar_->addWidget(label, i == 2 ? 1 : 0);
        status_panels_[i] = label;
    }
}

void MainWindow::fill_status_bar()
{
    // The panels' widths do not follow their texts, so the texts come after the first
    // paint: the desktop's face has no Chinese characters, and laying out and drawing
    // them in the face fontconfig finds instead is most of the status bar's cost.
    status_panels_[1]->setText(QStringLiteral(" 温馨提示：本软件只提供比价服务，交易服务由各大电商提供。"));
    status_panels_[2]->setText(QStringLiteral("电商联盟：淘宝网、京东商城、亚马逊、当当网、苏宁易购、一号店……"));
    set_status(database_notice_.isEmpty() ? QStringLiteral("货比三家，比价帮助您更省钱、省事！") : database_notice_);
}

void MainWindow::wire()
{
    // The grids add and delete favourites through the favourites' requests.
    FavouriteHooks favourites{
        [this](const QString& offer, FavouriteAnswer answer) { favourite_requests_->add(offer, std::move(answer)); },
        [this](const QString& id, FavouriteAnswer answer) { favourite_requests_->remove(id, std::move(answer)); }};
    grid_context_ = std::make_unique<GridContext>(
        GridContext{*preview_panel_, settings_, *this, *browser_, std::move(favourites)});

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
    connect(start_page_, &StartPage::link_requested, this,
            guarded_slot([this](OutboundLink link) { on_link_clicked(link); }));
    connect_guarded(start_page_, &StartPage::search_requested, this, [this] { on_start_search_clicked(); });
    wire_keys();
}

void MainWindow::enable_view_buttons(bool search_view, bool favourites, bool price_drops)
{
    search_view_button_->setEnabled(search_view);
    favourites_button_->setEnabled(favourites);
    price_drops_button_->setEnabled(price_drops);
}

void MainWindow::show_view(View view)
{
    // Every way into a view passes here: what the views work with is made first.
    finish_start();
    shown_view_ = view;
    const bool listing = view == View::Favourites || view == View::PriceDrops;
    // A large picture still on its way belongs to the rows of the view being left.
    preview_panel_->drop_pending();
    // So do the thumbnails still to come: the view left behind stops their fetch, and a
    // page that completes for it is not read while it does not show.
    if (view == View::Results)
        results_view().enter();
    else if (results_view_)
        results_view_->leave();
    if (!listing && listing_view_)
        listing_view_->leave();
    // The view asked for is made now if it never showed; the others stay as they are.
    QFrame* shown = view == View::Results ? results_view().frame()
                    : listing             ? listing_view().frame()
                                          : start_page_->frame();
    for (QFrame* v : {results_view_ ? results_view_->frame() : nullptr,
                      listing_view_ ? listing_view_->frame() : nullptr, start_page_->frame()}) {
        if (!v)
            continue;
        v->setVisible(v == shown);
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
    connect(about, &AboutWindow::preferences_requested, this, guarded_slot([this] { open_preferences(); }));
    about->show();
}

void MainWindow::open_preferences()
{
    // One window at a time: a second request brings the open one forward.
    if (auto* open = findChild<PreferencesWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* preferences = new PreferencesWindow(QDir::current().filePath(QStringLiteral("hhbj.ini")), this);
    connect(preferences, &PreferencesWindow::saved, this, guarded_slot([this] { apply_saved_settings(); }));
    preferences->show();
}

void MainWindow::apply_saved_settings()
{
    // What the preferences window shows takes effect now: the service and the browser with
    // the next request, the watch (interval, quiet hours, channels) is made again.
    settings_ = AppSettings::load(QDir::current().filePath(QStringLiteral("hhbj.ini")));
    if (browser_from_settings_)
        browser_->use(std::make_unique<SystemBrowser>(settings_.browser_command()));
    restart_price_watch();
}

void MainWindow::on_close_clicked()
{
    close();
}

} // namespace hh
