#pragma once
// The favourites and price-drop view: the favourites grid over the favourites query with
// its model, its actions and its row menu, and the target price in the current price's
// tip. The window builds it when it is first shown and fetches the listings itself.
#include <QObject>
#include <functional>

class QFrame;
class QHelpEvent;
class QPoint;
class QWidget;

namespace hh {

class AlertRules;
class DataGrid;
class FavouritesActions;
class FavouritesModel;
class Query;
class TargetPrices;
class ThumbCache;
struct GridContext;

class ListingView : public QObject {
    Q_OBJECT
public:
    // The window's target prices and alert rules, made when first asked for.
    struct Alerts {
        std::function<TargetPrices&()> targets;
        std::function<AlertRules&()> rules;
    };

    // Builds the view, hidden, in window; window owns the price-history windows and dialogs
    // the view opens, and its height places the large picture.
    ListingView(QWidget& window, Query& favourites, const GridContext& context, const ThumbCache& cache,
                Alerts alerts);

    QFrame* frame() const { return frame_; }
    DataGrid& grid() const { return *grid_; }
    FavouritesModel& model() const { return *model_; }

    // Column widths follow the window's outer width.
    void lay_out(int outer_width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wire();
    void show_row_menu(const QPoint& pos);
    void open_price_history(int row);
    bool show_target_price_tip(const QHelpEvent& help);

    QWidget& window_;
    Query& favourites_;
    const GridContext& context_;
    Alerts alerts_;
    QFrame* frame_ = nullptr;
    DataGrid* grid_ = nullptr;
    FavouritesModel* model_ = nullptr;
    FavouritesActions* actions_ = nullptr;
};

} // namespace hh
