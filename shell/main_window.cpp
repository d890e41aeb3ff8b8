// The main window's creation, start-up sequence, layout and closing, and what the page
// readers may do with it.
#include "main_window.h"

#include "listing_view.h"
#include "message_box.h"
#include "progress_panel.h"
#include "results_view.h"
#include "start_page.h"

#include "favourites/favourite_requests.h"
#include "favourites/hidden_page.h"
#include "platform/browser_launcher.h"
#include "platform/guarded.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "platform/part_files.h"
#include "platform/temp_path.h"
#include "search/thumb_fetcher.h"
#include "settings/database_key.h"
#include "settings/http_options.h"
#include "settings/settings_row.h"
#include "store/database.h"
#include "store/prepared_key.h"
#include "store/results_store.h"
#include "views/favourites_model.h"
#include "views/grid_actions.h"
#include "views/preview_panel.h"
#include "watch/price_watch.h"
#include "watch/alert_rules.h"
#include "watch/target_prices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace hh {
namespace {

// The designed outer size of the window.
constexpr int kOuterWidth = 1020;
constexpr int kWindowBusyTimeoutMs = 300;
constexpr int kOuterHeight = 700;
constexpr int kToolHeight = 55;
constexpr int kStatusHeight = 21;
// A window that gets no paint soon after it shows (shown minimized, say) starts anyway.
constexpr int kUnpaintedStartMs = 1000;

} // namespace

MainWindow::MainWindow(std::unique_ptr<BrowserLauncher> browser, QWidget* parent)
    : QWidget(parent)
{
    settings_ = AppSettings::load(QDir::current().filePath(QStringLiteral("hhbj.ini")));
    browser_from_settings_ = !browser;
    if (!browser)
        browser = std::make_unique<SystemBrowser>(settings_.browser_command());
    browser_ = std::make_unique<CheckedBrowser>(std::move(browser));

    // The database's key is asked of the keyring (or derived from the password) on a
    // worker while the controls are built: it is most of the cost of opening the file.
    PreparedKey key = prepare_database_key(database_path(), settings_);

    setObjectName("main_window");
    setWindowTitle(SettingsRow::title_for(QString()));
    setMinimumSize(200, 50);
    setMouseTracking(true);
    installEventFilter(this);
    // The skin file beside the executable gives the designed look; without it the plain
    // look stays. Set before the controls are made, so each takes it as it is polished
    // when first shown; set after, it was applied to every control at once, also those of
    // the views not yet shown.
    QFile skin(QCoreApplication::applicationDirPath() + QStringLiteral("/hhbj.sui"));
    if (skin.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(skin.readAll()));

    build_tool_bar();
    start_page_ = new StartPage(*this);
    build_status_bar();
    progress_panel_ = new ProgressPanel(this);
    preview_panel_ = new PreviewPanel(this);
    preview_panel_->setObjectName("preview_panel");

    open_database(key);
    create_loaders();
    create_price_watch();
    wire();

    // The designed size, in case the start-up sequence stops before it sizes the window.
    resize(kOuterWidth, kOuterHeight);
}

MainWindow::~MainWindow()
{
    // Fetchers only touch the cache folder, but they must not outlive the window's state.
    stop_fetchers();
}

QString MainWindow::database_path()
{
    return QStringLiteral("hhmd.dat");
}

void MainWindow::open_database(PreparedKey& key)
{
    // Without its database the program cannot work: the failure ends the creation. A file
    // that cannot be used is reported with its remedy before anything is written to it.
    // The check and the open share one connection and the prepared key.
    OpenedDatabase opened;
    try {
        opened = hh::open_database(database_path(), settings_, key);
    } catch (const StoreError& e) {
        // The engine's own text stays; the user also learns which file and what to do.
        throw StoreError(QStringLiteral("无法打开数据库 %1：%2\n（数据库文件可用 hhbj-mkdb 新建；密码由 hhbj.ini 的 db_password 设定）")
                             .arg(QDir::current().filePath(database_path()), QString::fromUtf8(e.what()))
                             .toStdString());
    }
    if (opened.fault)
        throw StoreError(opened.fault->message.toStdString());
    database_ = std::move(opened.db);
    // Told once a run, without stopping it: the status bar at start, and standard error.
    database_notice_ = opened.notice;
    if (!database_notice_.isEmpty())
        std::fprintf(stderr, "hhbj: %s\n", qPrintable(database_notice_));
    // The watcher's writes last milliseconds; a lock held longer (another program) is
    // reported at once, with its remedy, instead of freezing the window for seconds.
    database_->set_busy_timeout_ms(kWindowBusyTimeoutMs);
}

void MainWindow::create_loaders()
{
    const HttpOptions page_options = page_http_options(settings_);
    account_page_ = new PageHolder(page_options, this);
    account_page_->setObjectName("account_page");
    connect(account_page_, &PageHolder::document_complete, this,
            guarded_slot([this](bool from_server) { on_account_page_complete(from_server); }));
    settings_row_ = std::make_unique<SettingsRow>(*database_, settings_, session_);
    favourite_requests_ = new FavouriteRequests(settings_, session_, this);
    favourite_requests_->setObjectName("favourite_requests");
}

QString MainWindow::picture_dir() const
{
    return cache_.folder();
}

int MainWindow::hidden_window_count() const
{
    // The version page's and the listings' (the listing view's children).
    return int(findChildren<HiddenPage*>().size());
}

int MainWindow::thumbnail_fetches_running() const
{
    return (results_view_ ? results_view_->thumbnail_fetches_running() : 0) +
           (listing_view_ ? listing_view_->thumbnail_fetches_running() : 0);
}

void MainWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (placed_)
        return;
    placed_ = true;
    guarded([this] { place_on_screen(); });
    QTimer::singleShot(kUnpaintedStartMs, this, [this] { finish_start(); });
}

void MainWindow::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    // The start-up sequence (the settings row, the picture folder, the account and version
    // pages with their threads) waits until the first picture is on screen, so the window
    // appears sooner; queued, it runs once that paint has been flushed.
    if (start_queued_ || started_)
        return;
    start_queued_ = true;
    QTimer::singleShot(0, this, [this] { finish_start(); });
}

void MainWindow::place_on_screen()
{
    // Centred on the screen before it is first mapped, so it never shows elsewhere first.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kOuterWidth / 2, kOuterHeight / 2));
}

void MainWindow::finish_start()
{
    if (started_)
        return;
    started_ = true;
    // A failing start-up step ends the sequence there; the window still works.
    guarded([this] { start_up(); });
    emit ready();
}

void MainWindow::start_up()
{
    fill_status_bar();
    // The start page's suggestions are for typing, never part of the first picture.
    attach_word_completer(start_page_->word_edit(), "start_word_completer");
    // The results are not read here: the last run's rows are deleted below unread.
    // The designed outer size, now that the frame around the window is known.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
    // A fresh run: the affiliate identifiers are read below. The account page has a
    // holder of its own.
    session_.aff_pid.clear();
    session_.aff_union.clear();
    PictureBound bound;
    bound.max_bytes = settings_.picture_cache_bytes();
    cache_ = ThumbCache(get_temp_path() + QStringLiteral("hhpic/"), bound);
    if (pictures_.ready()) {
        // Downloads cut off by a killed run; one that cannot be removed is tried again next time.
        remove_stale_part_files(cache_.folder());
        // A folder grown by an earlier run (or a smaller bound set since) gives way at once,
        // so the database finds its room.
        cache_.trim();
    } else
        pictures_.report();
    preview_panel_->set_picture_source(picture_http_options(settings_), cache_);
    // Said once, at start: the values hhbj.ini gave that are not used, and what is instead.
    if (const QStringList problems = settings_.problems(); !problems.isEmpty())
        notice(problems.join(u'\n') + QStringLiteral("\n请在 hhbj.ini 中改正这些设置。"));
    // Rows of the last run's search are gone; the favourites stay. Deleting from an
    // empty table changes nothing, so the rows need not be read to know. The results view,
    // which owns the table from then on, is made after this.
    ResultsStore(*database_).clear();
    // The version goes into the title, also when the account stored after it cannot be
    // read; a run without a stored account asks for one.
    bool need_account = false;
    {
        const auto show_version = qScopeGuard([this] { setWindowTitle(SettingsRow::title_for(session_.ver_text)); });
        need_account = settings_row_->open_and_read();
    }
    if (need_account)
        request_account();
    else
        start_price_watch();
    // With the affiliate identifiers read, the version page tells whether a newer one exists.
    if (settings_row_->read_affiliates())
        request_version_page();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    guarded([this] { lay_out(); });
}

void MainWindow::lay_out()
{
    const int outer_width = frameGeometry().width();
    tool_bar_->setGeometry(0, 0, width(), kToolHeight);
    status_bar_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    const QRect view_area = this->view_area();
    start_page_->frame()->setGeometry(view_area);
    start_page_->lay_out();
    // Column widths follow the window's width.
    if (results_view_) {
        results_view_->frame()->setGeometry(view_area);
        results_view_->lay_out(outer_width);
    }
    if (listing_view_) {
        listing_view_->frame()->setGeometry(view_area);
        listing_view_->lay_out(outer_width);
    }
    progress_panel_->move(outer_width / 2 - 400, view_area.height() / 2);
    progress_panel_->reset();
}

QRect MainWindow::view_area() const
{
    return QRect(0, kToolHeight, width(), height() - kToolHeight - kStatusHeight);
}

ResultsView& MainWindow::results_view()
{
    if (!results_view_) {
        // The start-up sequence empties the table the view owns: it runs first.
        finish_start();
        results_view_ = new ResultsView(*this, *grid_context_, cache_,
                                        {page_http_options(settings_), session_, pictures_, *database_,
                                         *settings_row_, *this});
        // Under the panels that float over the views.
        results_view_->frame()->lower();
        attach_word_completer(results_view_->word_edit(), "word_completer");
        results_view_->frame()->setGeometry(view_area());
        results_view_->lay_out(frameGeometry().width());
    }
    return *results_view_;
}

ListingView& MainWindow::listing_view()
{
    if (!listing_view_) {
        listing_view_ = new ListingView(*this, *database_, *grid_context_, cache_,
                                        {[this]() -> TargetPrices& { return target_prices(); },
                                         [this]() -> AlertRules& { return alert_rules(); }},
                                        {session_, *settings_row_, pictures_, [this] { request_account(); }});
        listing_view_->frame()->lower();
        listing_view_->frame()->setGeometry(view_area());
        listing_view_->lay_out(frameGeometry().width());
    }
    return *listing_view_;
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    guarded([this] { stop_fetchers(); });
    guarded([this] { close_price_histories(); });
    QWidget::closeEvent(e);
}

void MainWindow::stop_fetchers()
{
    // Everything was stored when it was made; only the fetchers are told to stop.
    if (results_view_)
        results_view_->stop_thumbnails(std::chrono::milliseconds(3000));
    if (listing_view_)
        listing_view_->stop_thumbnails(std::chrono::milliseconds(3000));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // The feedback button has no move handler of its own and keeps the preview; its
        // moves must not reach the tool bar underneath either.
        if (watched == feedback_button_)
            return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        guarded([this] { hide_preview(); });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::hide_preview()
{
    preview_panel_->hide_preview();
}

// UiPort

void MainWindow::progress_show(const QString& text, int position)
{
    progress_panel_->show_progress(text, position);
}

void MainWindow::progress_update(const QString& text, int position)
{
    progress_panel_->update_progress(text, position);
}

void MainWindow::progress_hide()
{
    progress_panel_->hide_progress();
}

void MainWindow::set_status(const QString& text)
{
    status_panels_[0]->setText(text);
}

QString MainWindow::status_text() const
{
    return status_panels_[0]->text();
}

void MainWindow::notice(const QString& text)
{
    MessageSeam::information(this, QStringLiteral("提示"), text);
}

bool MainWindow::confirm(const QString& text)
{
    return MessageSeam::question(this, QStringLiteral("提示"), text);
}

} // namespace hh
