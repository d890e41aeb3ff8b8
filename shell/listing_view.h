#pragma once
// The favourites and price-drop view: the favourites grid over the typed rows of table
// scnr's owner with its model, its actions and its row menu, the target price in the current price's tip,
// and the listing itself: the account it waits for, the page asked in a hidden page, its
// reading and the list's thumbnails. The window builds it when it is first shown, tells it
// which list to show and when it is left, and asks for the account it waits for.
#include "favourites/hidden_page.h"
#include "store/favourites_store.h"
#include "views/favourites_actions.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QHelpEvent;
class QPoint;
class QTimer;
class QWidget;

namespace hh {

class AlertRules;
class DataGrid;
class FavouritesModel;
class ThumbnailFetch;
class Listing;
class PictureFolder;
class Database;
class SettingsRow;
class TargetPrices;
class ThumbCache;
struct GridContext;
struct Session;
struct ThumbJob;

class ListingView : public QObject {
    Q_OBJECT
public:
    // The window's target prices and alert rules, made when first asked for.
    struct Alerts {
        std::function<TargetPrices&()> targets;
        std::function<AlertRules&()> rules;
    };
    // What the listing needs of the window: the run's account (read when a list is asked),
    // the thumbnails' folder, and the account asked for when there is none yet (the window
    // asks once, and tells account_answered()).
    struct Needs {
        Session& session;
        SettingsRow& settings_row;
        PictureFolder& pictures;
        std::function<void()> ask_for_account;
    };
    using Shown = FavouritesActions::Shown;

    // Builds the view, hidden, in window, over table scnr of database; window owns the price-history windows and dialogs
    // the view opens, and its height places the large picture.
    ListingView(QWidget& window, Database& database, const GridContext& context, const ThumbCache& cache,
                Alerts alerts, Needs needs);
    ~ListingView() override;

    QFrame* frame() const { return frame_; }
    DataGrid& grid() const { return *grid_; }
    FavouritesModel& model() const { return *model_; }
    // Which list the view shows; None while another view shows.
    Shown shown() const { return shown_; }

    // Column widths follow the window's outer width.
    void lay_out(int outer_width);

    // The view now shows the favourites (or the price drops): the list is asked for anew,
    // after the account when there is none yet. A newer list cancels every earlier one.
    void show_listing(bool price_drops);
    // Another view shows: no page of a list is read any more, nor its thumbnails fetched.
    void leave();
    // The account page was read; failure: the service's reason when it gave no account.
    void account_answered(const QString& failure);

    // Thumbnail fetches not yet ended; stops them within the bound (at close).
    int thumbnail_fetches_running() const;
    void stop_thumbnails(std::chrono::milliseconds bound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A completed favourites or price-drop page; read only when still wanted.
    void read_listing_page(HiddenPage& page, bool from_server);

    void wire();
    void ask_for_page(bool price_drops);
    void start_thumbnail_fetch(QVector<ThumbJob> jobs);
    void drop_thumbnails();
    void show_row_menu(const QPoint& pos);
    void open_price_history(int row);
    bool show_target_price_tip(const QHelpEvent& help);

    QWidget& window_;
    FavouritesStore favourites_;
    const GridContext& context_;
    const ThumbCache& cache_;
    Alerts alerts_;
    Needs needs_;
    QFrame* frame_ = nullptr;
    DataGrid* grid_ = nullptr;
    FavouritesModel* model_ = nullptr;
    FavouritesActions* actions_ = nullptr;
    std::unique_ptr<Listing> reader_;
    Shown shown_ = Shown::None;
    bool stored_list_shown_ = false;   // the list stored before this run was read
    // The newest listing asked for: only its page is read.
    QPointer<HiddenPage> current_page_;
    // A list asked for while there was no account yet: asked when the account comes.
    std::optional<bool> awaiting_account_;   // true: the price drops
    ThumbnailFetch* thumbnails_ = nullptr;
};

} // namespace hh
