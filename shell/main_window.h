#pragma once
// The main window: builds the frame, the tool bar and the status bar and switches between
// the views (start page, search results, favourites and price drops), each a controller of
// its own, built when first shown. Which view shows is the window's state. It owns the
// database connection, the account page's loader and the run's state, and empties the
// last run's results at start; the results view owns the results table, runs the searches
// with its own page loader, reader and picture index, and the listing view the listings.
// Nothing is downloaded on its thread.
// Every handler runs its work through guarded(), so a failure is reported where it
// happens and never unwinds through Qt's frames.
#include "settings/app_settings.h"
#include "settings/session.h"
#include "platform/thumb_cache.h"
#include "platform/browser_launcher.h"
#include "links/outbound_links.h"
#include "picture_folder.h"

#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolButton;
class QTimer;

namespace hh {

class BrowserLauncher;
class Database;
class FavouriteRequests;
class FetcherPool;
class ListingView;
class PageHolder;
class PreparedKey;
class PreviewPanel;
class PriceWatch;
class ProgressPanel;
class ResultsView;
class SettingsRow;
class StartPage;
struct GridContext;
struct ThumbJob;
class TargetPrices;
class AlertRules;

class MainWindow : public QWidget, public UiPort {
    Q_OBJECT
public:
    // Opens hhmd.dat in the working directory and builds the controls; throws when the
    // database cannot be opened.
    explicit MainWindow(std::unique_ptr<BrowserLauncher> browser = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // UiPort
    void progress_show(const QString& text, int position) override;
    void progress_update(const QString& text, int position) override;
    void progress_hide() override;
    void set_status(const QString& text) override;
    void notice(const QString& text) override;
    bool confirm(const QString& text) override;

    // The views; which one shows is the window's own state.
    enum class View { Start, Results, Favourites, PriceDrops };

    // What the window shows and holds, for whoever watches it (tests, the status line).
    View shown_view() const { return shown_view_; }
    QString status_text() const;
    const Session& session() const { return session_; }
    // The thumbnails' folder (with a trailing separator), known once the window has shown.
    QString picture_dir() const;
    int hidden_window_count() const;
    // Thumbnail fetches not yet ended, the stopped ones among them.
    int thumbnail_fetches_running() const;
    // Whether the account page is being asked for.
    bool asking_for_account() const { return asking_for_account_; }
    // Whether the start-up sequence has run (it runs right after the first paint).
    bool is_ready() const { return started_; }

signals:
    // The start-up sequence has run, also when one of its steps failed: the settings row
    // was read and the account and the version page asked for.
    void ready();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Creation: the controls while the database key is derived, then the database, its
    // queries, the loaders and readers.
    static QString database_path();
    void open_database(PreparedKey& key);
    void create_loaders();
    void build_tool_bar();
    void build_status_bar();
    // The status bar's texts, the status line's first among them: right after the first paint.
    void fill_status_bar();
    void wire();
    // The views not shown at start are made when first asked for.
    ResultsView& results_view();
    ListingView& listing_view();

    // Start-up, layout and closing. The window is sized and placed when it first shows; the
    // start-up sequence runs once, after the first paint, or earlier when a handler needs
    // what it makes.
    void place_on_screen();
    void finish_start();
    void start_up();
    void lay_out();
    // Where the views go: between the tool bar and the status bar.
    QRect view_area() const;
    void stop_fetchers();

    // Tool bar
    void on_search_view_clicked();
    void on_favourites_clicked();
    void on_price_drops_clicked();
    void on_link_clicked(OutboundLink link);
    void on_about_clicked();
    void on_close_clicked();

    // Search
    void on_start_search_clicked();
    void hide_preview();

    // Favourites, price drops, the account and the version page.
    void show_listing(bool price_drops);
    // Asks for an account unless it is already being asked for.
    void request_account();
    void on_account_page_complete(bool from_server);
    void request_version_page();

    void enable_view_buttons(bool search_view, bool favourites, bool price_drops);
    void show_view(View view);

    // Keys, word suggestions and the alerts of the favourites (main_window_menus.cpp).
    void wire_keys();
    void attach_word_completer(QLineEdit* edit, const char* name);
    void show_word_menu(QLineEdit* edit, const QPoint& pos);
    void clear_search_history();
    void focus_search_box();
    void fetch_listing_again();
    // Child windows are not hidden with their owner: they go when the window closes.
    void close_price_histories();
    TargetPrices& target_prices();
    // "首选项": the one window that writes hhbj.ini (Ctrl+, or the about window's button).
    void open_preferences();
    // Rereads hhbj.ini after the preferences window wrote it.
    void apply_saved_settings();
    // A watch made anew from the settings, started when the account is known.
    void restart_price_watch();
    AlertRules& alert_rules();

    // The price-drop watch (main_window_watch.cpp).
    void create_price_watch();
    void start_price_watch();
    void on_price_drop_notice_clicked();

    // Tool bar
    QWidget* tool_bar_ = nullptr;
    QToolButton* search_view_button_ = nullptr;
    QToolButton* favourites_button_ = nullptr;
    QToolButton* price_drops_button_ = nullptr;
    QToolButton* directory_button_ = nullptr;
    QToolButton* site_button_ = nullptr;
    QToolButton* feedback_button_ = nullptr;
    QToolButton* about_button_ = nullptr;
    QToolButton* close_button_ = nullptr;

    // The views: only one shows at a time. The start page is made with the window; the
    // others when first shown (null until then).
    View shown_view_ = View::Start;
    StartPage* start_page_ = nullptr;
    ResultsView* results_view_ = nullptr;
    ListingView* listing_view_ = nullptr;
    // What the grids' actions work with, the same for both.
    std::unique_ptr<GridContext> grid_context_;

    QStatusBar* status_bar_ = nullptr;
    QString database_notice_;   // why hhmd.dat is not keyed from the keyring, or empty
    std::array<QLabel*, 3> status_panels_{};
    ProgressPanel* progress_panel_ = nullptr;
    PreviewPanel* preview_panel_ = nullptr;

    // The account page loads here, so a search (which loads in the results view's own
    // loader) never takes its place.
    PageHolder* account_page_ = nullptr;

    std::unique_ptr<Database> database_;

    Session session_;
    AppSettings settings_;
    ThumbCache cache_{QString()};
    std::unique_ptr<CheckedBrowser> browser_;
    bool browser_from_settings_ = false;         // not one a test handed in
    std::unique_ptr<SettingsRow> settings_row_;
    PictureFolder pictures_{cache_, *this};
    // Adding and deleting favourites, for the grids' actions.
    FavouriteRequests* favourite_requests_ = nullptr;
    bool asking_for_account_ = false;
    std::unique_ptr<TargetPrices> target_prices_;
    std::unique_ptr<AlertRules> alert_rules_;
    PriceWatch* price_watch_ = nullptr;          // none when watch_minutes is 0
    bool price_watch_started_ = false;
    bool placed_ = false;
    bool start_queued_ = false;
    bool started_ = false;
};

} // namespace hh
