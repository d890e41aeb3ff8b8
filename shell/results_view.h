#pragma once
// The search results view: the search bar, the results grid over the results query with
// its model, its actions and its row menu, and the merchant boxes that filter the rows.
// The window builds it when it is first shown and runs the search itself; this view asks
// for a search when the button or Enter is pressed.
#include <QObject>
#include <array>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QWidget;

namespace hh {

class DataGrid;
class Query;
class ResultsActions;
class ResultsModel;
class ThumbCache;
struct GridContext;

class ResultsView : public QObject {
    Q_OBJECT
public:
    // Builds the view, hidden, in window; window also hears the pointer moves over its bars
    // and owns the price-history windows and dialogs the view opens.
    ResultsView(QWidget& window, Query& results, Query& picture_index, const GridContext& context,
                const ThumbCache& cache);

    QFrame* frame() const { return frame_; }
    QLineEdit* word_edit() const { return word_edit_; }
    DataGrid& grid() const { return *grid_; }
    ResultsModel& model() const { return *model_; }
    ResultsActions& actions() const { return *actions_; }

    // Column widths follow the window's outer width.
    void lay_out(int outer_width);
    // Ticks the boxes the user cleared and filters the rows once for all of them.
    void tick_every_merchant();

signals:
    // The search button or Enter in the word box.
    void search_requested();

private:
    void build(QWidget& window);
    void wire();
    void on_merchant_box_toggled(int index);   // 0 is "全部"
    void apply_merchant_filter();
    void show_row_menu(const QPoint& pos);
    // The "价格走势" window of the row's offer: a new one, or the one open for it raised.
    void open_price_history(int row);

    QWidget& window_;
    Query& results_;
    const GridContext& context_;
    QFrame* frame_ = nullptr;
    QLineEdit* word_edit_ = nullptr;
    QPushButton* search_button_ = nullptr;
    DataGrid* grid_ = nullptr;
    std::array<QCheckBox*, 8> merchant_boxes_{};   // 0 is "全部"
    ResultsModel* model_ = nullptr;
    ResultsActions* actions_ = nullptr;
};

} // namespace hh
