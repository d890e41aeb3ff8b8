#pragma once
// The search results view: the search bar, the results grid over typed rows from the
// results table's owner with its model, its actions and its row menu, and the merchant
// boxes that filter the rows. The window builds it when it is first shown and runs the
// search itself; this view asks for a search when the button or Enter is pressed, and is
// handed each page once it is stored.
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPoint;
class QPushButton;
class QWidget;

namespace hh {

class DataGrid;
class FilteredResults;
class ResultsActions;
class ResultsModel;
class ResultsStore;
class ThumbCache;
struct GridContext;

class ResultsView : public QObject {
    Q_OBJECT
public:
    // Builds the view, hidden, in window; window also hears the pointer moves over its bars
    // and owns the price-history windows and dialogs the view opens.
    ResultsView(QWidget& window, ResultsStore& results, const GridContext& context, const ThumbCache& cache);
    ~ResultsView() override;

    QFrame* frame() const { return frame_; }
    QLineEdit* word_edit() const { return word_edit_; }
    DataGrid& grid() const { return *grid_; }
    ResultsModel& model() const { return *model_; }
    ResultsActions& actions() const { return *actions_; }

    // The page of the word just stored: its rows in page order, of the merchants ticked,
    // the thumbnails of indexed_products drawn.
    void show_page(const QString& word, QSet<QString> indexed_products);
    // The rows were emptied for a new search: none until its page.
    void show_none();
    // The rows the grid shows.
    int row_count() const;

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
    const GridContext& context_;
    QFrame* frame_ = nullptr;
    QLineEdit* word_edit_ = nullptr;
    QPushButton* search_button_ = nullptr;
    DataGrid* grid_ = nullptr;
    std::array<QCheckBox*, 8> merchant_boxes_{};   // 0 is "全部"
    ResultsModel* model_ = nullptr;
    std::unique_ptr<FilteredResults> shown_;
    ResultsActions* actions_ = nullptr;
};

} // namespace hh
