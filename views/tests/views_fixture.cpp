#include "views_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QTest>
#include <httplib.h>

namespace hh::testing {

LoopbackService::LoopbackService()
    : server_([this](httplib::Server& server, Gate&) {
          server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
              const QString path = QString::fromStdString(req.path);
              std::lock_guard lock(mutex_);
              if (path == "/OpFav.aspx") {
                  res.set_content(answer_.toStdString(), "text/html");
              } else if (path.startsWith("/pic/") && pictures_.count(path.mid(5))) {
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

void LoopbackService::set_answer(const QByteArray& body)
{
    std::lock_guard lock(mutex_);
    answer_ = body;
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
    settings.set("service_host", service.host());
    session.view_mode = ViewMode::Search;
    session.acct_user = "u1";
    session.acct_pass = "p1";
    session.temp_dir = dir.file("tmp") + "/";
    cache = ThumbCache(session.picture_dir());
    cache.ensure_folder();

    window = std::make_unique<QWidget>();
    window->resize(1100, window_height);
    ADOQuery2 = new Query(*db, "select * from cxnr order by jg", window.get());
    ADOQuery3 = new Query(*db, "select * from scnr order by scsj", window.get());
    qry1 = new Query(*db, "select * from tpb", window.get());
    ADOQuery2->open();
    ADOQuery3->open();
    qry1->open();
    WebBrowser1 = new PageHolder(picture_http_options(2, 5), window.get());
    wbwebb = new PageHolder(picture_http_options(2, 5), window.get());

    DBGridEh1 = new DataGrid(DataGrid::Kind::Results, window.get());
    DBGridEh1->setGeometry(0, 0, 1100, 330);
    DBGridEh2 = new DataGrid(DataGrid::Kind::Favourites, window.get());
    DBGridEh2->setGeometry(0, 340, 1100, 330);
    DataSource1 = new ResultsModel(*ADOQuery2, *qry1, window.get());
    DataSource1->set_cache(cache);
    DBGridEh1->setModel(DataSource1);
    DataSource2 = new FavouritesModel(*ADOQuery3, window.get());
    DataSource2->set_cache(cache);
    DBGridEh2->setModel(DataSource2);
    BigPanel = new PreviewPanel(window.get());
    results = new ResultsActions(*DBGridEh1, *ADOQuery2, *BigPanel, session, settings, ui, browser, IdHTTP, cache,
                                 *WebBrowser1, window.get());
    favourites = new FavouritesActions(*DBGridEh2, *ADOQuery3, *BigPanel, session, settings, ui, browser, IdHTTP,
                                       cache, *wbwebb, [this] { return window_height; }, window.get());
}

ViewsTest::~ViewsTest()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    window.reset();
}

void ViewsTest::add_result(const ResultRow& r)
{
    ADOQuery2->append();
    ADOQuery2->set_field("bh", r.bh);
    ADOQuery2->set_field("cph", r.cph);
    ADOQuery2->set_field("cpmc", r.cpmc);
    ADOQuery2->set_field("jg", r.jg);
    ADOQuery2->set_field("rc", r.rc);
    ADOQuery2->set_field("sjlx", r.sjlx);
    ADOQuery2->set_field("check", r.check);
    ADOQuery2->set_field("dtp", r.dtp);
    ADOQuery2->set_field("cplj", r.cplj);
    ADOQuery2->set_field("bz1", QStringLiteral("加载中…"));
    ADOQuery2->set_field("bz2", QStringLiteral("精准比价"));
    ADOQuery2->set_field("hdxx", QStringLiteral("满100减10"));
    ADOQuery2->set_field("zpbz", QStringLiteral("正品"));
    ADOQuery2->set_field("pjjb", QStringLiteral("★★★★"));
    ADOQuery2->post();
}

void ViewsTest::add_index(const QString& tpid)
{
    qry1->append();
    qry1->set_field("word", session.search_word);
    qry1->set_field("tpid", tpid);
    qry1->post();
}

void ViewsTest::add_favourite_row(const QVariantMap& fields)
{
    ADOQuery3->append();
    ADOQuery3->set_field("jjcj", QStringLiteral("精准比价"));
    ADOQuery3->set_field("bz2", QStringLiteral("删除收藏"));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        ADOQuery3->set_field(it.key(), it.value());
    ADOQuery3->post();
}

void ViewsTest::reopen_results()
{
    ADOQuery2->close();
    ADOQuery2->open();
}

void ViewsTest::reopen_favourites()
{
    ADOQuery3->close();
    ADOQuery3->open();
}

void ViewsTest::show_window()
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

int ViewsTest::row_of(qint64 bh) const
{
    for (int r = 0; r < ADOQuery2->record_count(); ++r)
        if (ADOQuery2->value_at(r, "bh").toLongLong() == bh)
            return r;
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

QStringList ViewsTest::jg_order() const
{
    QStringList out;
    for (int r = 0; r < ADOQuery2->record_count(); ++r)
        out << ADOQuery2->text_at(r, "jg");
    return out;
}

QStringList ViewsTest::rc_order() const
{
    QStringList out;
    for (int r = 0; r < ADOQuery2->record_count(); ++r)
        out << ADOQuery2->text_at(r, "rc");
    return out;
}

} // namespace hh::testing
