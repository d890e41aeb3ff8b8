/*
 * Builds a test fixture with a results grid and a favourites grid in one window over a fresh
 * database, plus helpers that store rows, drive the grids with synthetic mouse input and read back
 * what they show. The constructor creates stores, models, grids, the preview and the action
 * objects in dependency order, and the window owns every widget. Rows given to add_result build up
 * in results_page, and the whole page is rewritten on each call. FavouriteDesk answers favourite
 * requests on a later event-loop turn. LoopbackService serves pictures from a map that a mutex
 * shares between its route and put_picture.
 */
#include "views_fixture.h"

#include "platform/guarded.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <httplib.h>

namespace hh::testing {

// One route matches every GET path. Only "/pic/NAME" with NAME in pictures_ returns bytes: for
// "/pic/a1", mid(5) drops the five-character prefix and looks up "a1". Every other path gets a
// 404.
LoopbackService::LoopbackService()
    : server_([this](httplib::Server& server, Gate&) {
          server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
              const QString path = QString::fromStdString(req.path);
              // The lock is held across the lookup and the read, so a concurrent put_picture
              // cannot change the map between them.
              std::lock_guard lock(mutex_);
              if (path.startsWith("/pic/") && pictures_.count(path.mid(5))) {
                  // operator[] cannot insert here because count() has just confirmed the key
                  // exists.
                  const QByteArray& bytes = pictures_[path.mid(5)];
                  res.set_content(bytes.toStdString(), "image/jpeg");
              } else {
                  res.status = 404;
                  res.set_content("not found", "text/plain");
              }
          });
      })
{
}

FavouriteHooks FavouriteDesk::hooks()
{
    // Each hook prefixes the key with "add " or "remove ", so asked keeps the kind and order of
    // the requests.
    return {[this](const QString& offer, FavouriteAnswer answer) { ask("add " + offer, std::move(answer)); },
            [this](const QString& id, FavouriteAnswer answer) { ask("remove " + id, std::move(answer)); }};
}

void FavouriteDesk::ask(const QString& request, FavouriteAnswer answer)
{
    asked << request;
    ++in_flight_;
    // accept is copied when the request is asked, so changing it later does not affect queued
    // answers. The zero-delay timer defers the answer, so in_flight counts requests asked but not
    // yet answered.
    QTimer::singleShot(0, [this, accepted = accept, answer = std::move(answer)] {
        --in_flight_;
        guarded([&] { answer(accepted); });
    });
}

void LoopbackService::put_picture(const QString& name, const QByteArray& bytes)
{
    std::lock_guard lock(mutex_);
    pictures_[name] = bytes;
}

ViewsTest::ViewsTest()
{
    // The designed faces are Windows fonts; Debian's Song and Kai faces stand in.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));
    db = Database::open(dir.make_db(), settings.db_password());
    set_error_reporter([this](const QString& text) { errors << text; });
    // Code that reads service_host from the settings reaches the loopback service.
    settings.set("service_host", service.host());
    session.acct_user = "u1";
    session.acct_pass = "p1";
    cache = ThumbCache(dir.file("tmp") + "/hhpic/");
    cache.ensure_folder();

    // Every grid, model, preview and action object below has the window as its parent, so
    // resetting window deletes them and leaves those raw pointers dangling.
    window = std::make_unique<QWidget>();
    window->resize(1100, window_height);
    results_store = std::make_unique<ResultsStore>(*db);
    favourites_store = std::make_unique<FavouritesStore>(*db);

    // The grids are stacked: results at y 0 to 330 and favourites at 340 to 670, inside the
    // 700-pixel window.
    results_grid = new DataGrid(DataGrid::Kind::Results, window.get());
    results_grid->setGeometry(0, 0, 1100, 330);
    favourites_grid = new DataGrid(DataGrid::Kind::Favourites, window.get());
    favourites_grid->setGeometry(0, 340, 1100, 330);
    results_model = new ResultsModel(window.get());
    results_model->set_cache(cache);
    results_grid->setModel(results_model);
    // This depends on both results_store and results_model, so it must be built after them.
    results_shown = std::make_unique<FilteredResults>(*results_store, *results_model);
    favourites_model = new FavouritesModel(window.get());
    favourites_model->set_cache(cache);
    favourites_grid->setModel(favourites_model);
    preview = new PreviewPanel(window.get());
    preview->set_picture_source(picture_http_options(2, 5), cache);
    const GridContext context{*preview, settings, ui, browser, favourite_desk.hooks()};
    results_actions = new ResultsActions(*results_grid, *results_store, *results_shown, context, window.get());
    // The height is read through a lambda, so a test that changes window_height later is seen.
    favourites_actions = new FavouritesActions(*favourites_grid, *favourites_model, *favourites_store, [this] { return window_height; },
                                               context, window.get());
}

bool ViewsTest::picture_settled() const
{
    return wait_until([this] { return !preview->loading(); });
}

ViewsTest::~ViewsTest()
{
    // Override cursors stack, and each restore pops one, so the loop empties the stack.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // The window is destroyed before the error reporter is cleared, so errors reported while
    // widgets are torn down still land in errors.
    window.reset();
    set_error_reporter({});
}

void ViewsTest::add_result(const ResultCells& cells)
{
    ResultRow row;
    // A null QVariant converts to 0 here.
    row.offer_number = cells.offer_number.toLongLong();
    row.product_code = cells.product_code;
    row.product_name = cells.product_name;
    row.price = cells.price.toString();
    row.popularity = cells.popularity.toString();
    row.merchant = cells.merchant;
    row.favourite = cells.favourite_state == favourite_added();
    row.large_picture_url = cells.large_picture_url;
    row.product_link = cells.product_link;
    row.offer_text = QStringLiteral("满100减10");
    row.trust_label = QStringLiteral("正品");
    row.star_rating = QStringLiteral("★★★★");
    results_page << row;
    // Any state other than the two known ones is remembered, so store_page can write it raw after
    // the page is replaced.
    if (cells.favourite_state != favourite_added() && cells.favourite_state != favourite_invitation())
        odd_states_[row.offer_number] = cells.favourite_state;
    // Each call stores and shows the whole page again, so adding n rows writes the page n times.
    store_page();
    results_shown->show_page();
}

void ViewsTest::store_history_lows(const QSet<qint64>& offer_numbers)
{
    // Listed offers get the mark and all others lose it.
    for (ResultRow& row : results_page)
        row.history_low = offer_numbers.contains(row.offer_number);
    store_page();
    results_shown->reload();
}

void ViewsTest::store_page()
{
    // The odd states are written after replace, so they are the values left stored. An empty state
    // is written as NULL.
    results_store->replace(results_page, 46000);
    // A state neither of the two, as another program may have stored it.
    for (auto it = odd_states_.begin(); it != odd_states_.end(); ++it)
        db->exec(QStringLiteral("update %1 set \"%2\"=? where %3=?")
                     .arg(results_table::name, results_table::favourite_state, results_table::offer_number),
                 {it.value().isEmpty() ? QVariant() : QVariant(it.value()), it.key()});
}

void ViewsTest::add_index(const QString& product_code)
{
    indexed_products.insert(product_code);
    results_model->set_indexed_products(indexed_products);
}

void ViewsTest::add_favourite_row(const QVariantMap& fields)
{
    // The comparison and delete texts come first, then the given fields in the map's key order.
    QStringList names{QString("\"%1\"").arg(favourites_table::comparison_text),
                      QString("\"%1\"").arg(favourites_table::delete_text)};
    QVariantList values{QStringLiteral("精准比价"), QStringLiteral("删除收藏")};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        names << QString("\"%1\"").arg(it.key());
        values << it.value();
    }
    // Builds the placeholders from "?" plus ",?" repeated once per further value: four values give
    // "?,?,?,?".
    db->exec(QStringLiteral("insert into %1 (%2) values (?%3)")
                 .arg(favourites_table::name, names.join(','), QString(",?").repeated(int(values.size()) - 1)),
             values);
}

void ViewsTest::reopen_results()
{
    results_shown->sort(QString(results_table::price), false);
}

void ViewsTest::reopen_favourites()
{
    favourites_model->set_rows(favourites_store->rows());
}

void ViewsTest::show_window()
{
    window->show();
    // ASSERT_TRUE returns from this function on failure, and the test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

int ViewsTest::row_of(qint64 offer_number) const
{
    // A linear scan over the model's rows.
    for (int row = 0; row < results_model->rowCount(); ++row)
        if (results_model->row(row).offer_number == offer_number)
            return row;
    return -1;
}

QPoint ViewsTest::cell_centre(const DataGrid& grid, int row, int column) const
{
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    // visualRect is in viewport coordinates. Mapping to the grid gives the coordinates that
    // move_pointer expects.
    return grid.viewport()->mapTo(&grid, cell.center());
}

void ViewsTest::click_cell(DataGrid& grid, int row, int column, Qt::KeyboardModifiers mods)
{
    // Scrolling first puts the cell inside the viewport, so its visualRect gives a clickable
    // point.
    grid.scrollTo(grid.model()->index(row, column));
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, cell.center());
}

void ViewsTest::click_title(DataGrid& grid, int column, Qt::KeyboardModifiers mods)
{
    QHeaderView* header = grid.horizontalHeader();
    // The section's midpoint in header viewport coordinates, clicked at half the header's height.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, QPoint(x, header->height() / 2));
}

void ViewsTest::move_pointer(DataGrid& grid, QPoint grid_pos)
{
    QWidget* target = grid.viewport();
    QPoint local = grid.viewport()->mapFrom(&grid, grid_pos);
    // Points above the title height are sent to the header's viewport, not the data viewport.
    if (grid_pos.y() < DataGrid::kTitleHeight) {
        target = grid.horizontalHeader()->viewport();
        local = target->mapFrom(&grid, grid_pos);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(local), target->mapToGlobal(QPointF(local)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move at once, with no buttons pressed, as a hover.
    QApplication::sendEvent(target, &move);
}

QStringList ViewsTest::result_column(QLatin1String field) const
{
    QStringList values;
    for (int row = 0; row < results_model->rowCount(); ++row)
        values << results_model->field_text(row, field);
    return values;
}

} // namespace hh::testing
