#include "views_fixture.h"

#include "platform/guarded.h"
#include "store/picture_index_table.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <httplib.h>

namespace hh::testing {

LoopbackService::LoopbackService()
    : server_([this](httplib::Server& server, Gate&) {
          server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
              const QString path = QString::fromStdString(req.path);
              std::lock_guard lock(mutex_);
              if (path.startsWith("/pic/") && pictures_.count(path.mid(5))) {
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
    return {[this](const QString& offer, FavouriteAnswer answer) { ask("add " + offer, std::move(answer)); },
            [this](const QString& id, FavouriteAnswer answer) { ask("remove " + id, std::move(answer)); }};
}

void FavouriteDesk::ask(const QString& request, FavouriteAnswer answer)
{
    asked << request;
    ++in_flight_;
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

QString select_all(QLatin1String table, QLatin1String order_field)
{
    return QStringLiteral("select * from %1 order by %2").arg(table, order_field);
}

BoundStatement merchants_statement(const QStringList& merchants)
{
    QVariantList values;
    for (const QString& merchant : merchants)
        values << merchant;
    return {results_table::select_of_merchants_by_price(int(merchants.size())), values};
}

ViewsTest::ViewsTest()
{
    // The designed faces are Windows fonts; Debian's Song and Kai faces stand in.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));
    db = Database::open(dir.make_db(), settings.db_password());
    set_error_reporter([this](const QString& text) { errors << text; });
    settings.set("service_host", service.host());
    session.acct_user = "u1";
    session.acct_pass = "p1";
    cache = ThumbCache(dir.file("tmp") + "/hhpic/");
    cache.ensure_folder();

    window = std::make_unique<QWidget>();
    window->resize(1100, window_height);
    results_query = new Query(*db, select_all(results_table::name, results_table::price), window.get());
    favourites_query =
        new Query(*db, select_all(favourites_table::name, favourites_table::stored_time), window.get());
    picture_index = new Query(*db, QStringLiteral("select * from %1").arg(picture_index_table::name), window.get());
    results_query->open();
    favourites_query->open();
    picture_index->open();

    results_grid = new DataGrid(DataGrid::Kind::Results, window.get());
    results_grid->setGeometry(0, 0, 1100, 330);
    favourites_grid = new DataGrid(DataGrid::Kind::Favourites, window.get());
    favourites_grid->setGeometry(0, 340, 1100, 330);
    results_model = new ResultsModel(*results_query, *picture_index, window.get());
    results_model->set_cache(cache);
    results_grid->setModel(results_model);
    favourites_model = new FavouritesModel(*favourites_query, window.get());
    favourites_model->set_cache(cache);
    favourites_grid->setModel(favourites_model);
    preview = new PreviewPanel(window.get());
    preview->set_picture_source(picture_http_options(2, 5), cache);
    const GridContext context{*preview, settings, ui, browser, favourite_desk.hooks()};
    results_actions = new ResultsActions(*results_grid, *results_query, context, window.get());
    favourites_actions = new FavouritesActions(*favourites_grid, *favourites_query, [this] { return window_height; },
                                               context, window.get());
}

bool ViewsTest::picture_settled() const
{
    return wait_until([this] { return !preview->loading(); });
}

ViewsTest::~ViewsTest()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    window.reset();
    set_error_reporter({});
}

void ViewsTest::add_result(const ResultRow& row)
{
    namespace field = results_table;
    results_query->append();
    results_query->set_field(field::offer_number, row.offer_number);
    results_query->set_field(field::product_code, row.product_code);
    results_query->set_field(field::product_name, row.product_name);
    results_query->set_field(field::price, row.price);
    results_query->set_field(field::popularity, row.popularity);
    results_query->set_field(field::merchant, row.merchant);
    results_query->set_field(field::favourite_state, row.favourite_state);
    results_query->set_field(field::large_picture_url, row.large_picture_url);
    results_query->set_field(field::product_link, row.product_link);
    results_query->set_field(field::picture_text, QStringLiteral("加载中…"));
    results_query->set_field(field::comparison_text, QStringLiteral("精准比价"));
    results_query->set_field(field::offer_text, QStringLiteral("满100减10"));
    results_query->set_field(field::trust_label, QStringLiteral("正品"));
    results_query->set_field(field::star_rating, QStringLiteral("★★★★"));
    results_query->post();
}

void ViewsTest::add_index(const QString& product_code)
{
    picture_index->append();
    picture_index->set_field(picture_index_table::word, index_word);
    picture_index->set_field(picture_index_table::product_code, product_code);
    picture_index->post();
}

void ViewsTest::add_favourite_row(const QVariantMap& fields)
{
    favourites_query->append();
    favourites_query->set_field(favourites_table::comparison_text, QStringLiteral("精准比价"));
    favourites_query->set_field(favourites_table::delete_text, QStringLiteral("删除收藏"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        favourites_query->set_field(it.key(), it.value());
    favourites_query->post();
}

void ViewsTest::reopen_results()
{
    results_query->close();
    results_query->open();
}

void ViewsTest::reopen_favourites()
{
    favourites_query->close();
    favourites_query->open();
}

void ViewsTest::show_window()
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

int ViewsTest::row_of(qint64 offer_number) const
{
    for (int row = 0; row < results_query->record_count(); ++row)
        if (results_query->value_at(row, results_table::offer_number).toLongLong() == offer_number)
            return row;
    return -1;
}

QPoint ViewsTest::cell_centre(const DataGrid& grid, int row, int column) const
{
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    return grid.viewport()->mapTo(&grid, cell.center());
}

void ViewsTest::click_cell(DataGrid& grid, int row, int column, Qt::KeyboardModifiers mods)
{
    grid.scrollTo(grid.model()->index(row, column));
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, cell.center());
}

void ViewsTest::click_title(DataGrid& grid, int column, Qt::KeyboardModifiers mods)
{
    QHeaderView* header = grid.horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, QPoint(x, header->height() / 2));
}

void ViewsTest::move_pointer(DataGrid& grid, QPoint grid_pos)
{
    QWidget* target = grid.viewport();
    QPoint local = grid.viewport()->mapFrom(&grid, grid_pos);
    if (grid_pos.y() < DataGrid::kTitleHeight) {
        target = grid.horizontalHeader()->viewport();
        local = target->mapFrom(&grid, grid_pos);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(local), target->mapToGlobal(QPointF(local)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

QStringList ViewsTest::result_column(QLatin1String field) const
{
    QStringList values;
    for (int row = 0; row < results_query->record_count(); ++row)
        values << results_query->text_at(row, field);
    return values;
}

} // namespace hh::testing
