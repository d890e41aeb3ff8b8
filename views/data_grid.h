#pragma once
// The data grid of both views: a table view bound to a grid model, with the designed
// look (no row indicator, fixed row height, a 22-pixel title row in a bold 楷体 fuchsia
// font on sky blue, 宋体 15 px data), single-cell selection and no editing.
//
// Its model holds rows handed in whole: the first row is current after each reset. Title buttons with sort markers are given by the
// model (TitleButtonRole); the sorting itself is left to whoever hears title_clicked.
#include <QTableView>

class QHelpEvent;

namespace hh {

class GridDelegate;
class PictureMemo;
class TitleHeader;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    // The kind decides the designed row height.
    enum class Kind { Results, Favourites };
    enum class Marker { None, Descending, Ascending };
    Q_ENUM(Marker)
    // A cell under a point: the title row is row 0, data rows count from 1 (model row + 1);
    // -1 outside the columns or rows.
    struct Cell {
        int column = -1;
        int row = -1;
    };

    static constexpr int kTitleHeight = 22;

    explicit DataGrid(Kind kind, QWidget* parent = nullptr);
    ~DataGrid() override;

    // Binds a GridModel; applies the designed widths.
    void setModel(QAbstractItemModel* model) override;

    QString field_of(int column) const;
    Cell cell_at(QPoint grid_pos) const;

    Marker marker(int column) const;
    void set_marker(int column, Marker marker);
    // What a click on a title does; also used to drive the grid without a pointer.
    void click_title(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    PictureMemo& picture_memo() const;

signals:
    // A title button was clicked; marker is the clicked column's marker before the
    // click. The markers advance after the receivers have run.
    void title_clicked(int column, hh::DataGrid::Marker marker);
    // A left click on a data cell, after the click made that row the current row.
    void cell_clicked(int row, const QString& field);
    // Every pointer move over the grid, in the grid's own coordinates (title row included).
    void pointer_moved(int x, int y);

protected:
    // Shows the whole text of a cell whose text does not fit.
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the row current, keeping the current column.
    void follow_row(int row);
    void follow_grid_row(const QModelIndex& current);
    void show_cell_tooltip(const QHelpEvent& help);

    TitleHeader* title_row_;
    GridDelegate* delegate_;
    QVector<Marker> markers_;
    QPersistentModelIndex pressed_cell_;
    bool reselect_after_reset_ = false;
    int current_column_ = 0;     // the current cell's column survives a reset
};

} // namespace hh
