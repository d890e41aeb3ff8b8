// The main window's event handlers: views and tool bar, search, merchant boxes, links.
#include "tfrmhhbj.h"

#include "about_window.h"
#include "clickable_label.h"
#include "progress_panel.h"

#include "links/outbound_links.h"
#include "platform/browser_launcher.h"
#include "platform/page_holder.h"
#include "search/merchant_filter.h"
#include "search/result_ingestion.h"
#include "search/search_request.h"
#include "settings/service_address.h"
#include "search/thumb_fetcher.h"
#include "store/query.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/preview_panel.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace hh {

// Creates the two grid models and the two action objects, then connects each control to its
// handler. It dereferences the grids, queries, panels, holders, browser and HTTP client, so all of
// them must already be made.
void Tfrmhhbj::wire()
{
    DataSource1 = new ResultsModel(*ADOQuery2, *qry1, this);
    DataSource1->setObjectName("DataSource1");
    DBGridEh1->setModel(DataSource1);
    DataSource2 = new FavouritesModel(*ADOQuery3, this);
    DataSource2->setObjectName("DataSource2");
    DBGridEh2->setModel(DataSource2);
    results_actions = new ResultsActions(*DBGridEh1, *ADOQuery2, *BigPanel, session, settings, *this, *browser,
                                         *IdHTTP, cache, *WebBrowser1, this);
    // The favourites actions read the window's frame height through this lambda when they call it,
    // so the value is current and not fixed at wiring time.
    favourites_actions = new FavouritesActions(*DBGridEh2, *ADOQuery3, *BigPanel, session, settings, *this,
                                               *browser, *IdHTTP, cache, *wbwebb,
                                               [this] { return frameGeometry().height(); }, this);

    connect(btn1, &QToolButton::clicked, this, &Tfrmhhbj::btn1Click);
    connect(btn2, &QToolButton::clicked, this, &Tfrmhhbj::btn2Click);
    connect(btn3, &QToolButton::clicked, this, &Tfrmhhbj::btn3Click);
    connect(btn5, &QToolButton::clicked, this, [this] { open_link(int(OutboundLink::Directory)); });
    connect(btn8, &QToolButton::clicked, this, [this] { open_link(int(OutboundLink::Site)); });
    connect(btn7, &QToolButton::clicked, this, [this] { open_link(int(OutboundLink::Feedback)); });
    connect(btn9, &QToolButton::clicked, this, &Tfrmhhbj::btn9Click);
    connect(btn10, &QToolButton::clicked, this, &Tfrmhhbj::btn10Click);
    // The eight merchant images map onto consecutive link values, so Image[3] opens
    // OutboundLink::Taobao + 3, and those eight enumerators must stay consecutive and in image
    // order.
    for (int i = 0; i < 8; ++i) {
        const int link = int(OutboundLink::Taobao) + i;
        connect(Image[i], &ClickableLabel::clicked, this, [this, link] { open_link(link); });
    }
    connect(suiButton1, &QPushButton::clicked, this, &Tfrmhhbj::suiButton1Click);
    connect(suiButton4, &QPushButton::clicked, this, &Tfrmhhbj::suiButton4Click);
    for (ClickableLabel* label : hot_labels)
        connect(label, &ClickableLabel::clicked, this, [this, label] { labRCClick(label); });
    // A box changed from code runs its handler as a click would.
    for (int i = 0; i < 8; ++i)
        connect(suiCheckBox[i], &QCheckBox::toggled, this, [this, i] { suiCheckBoxClick(i); });
    connect(wbwebb, &PageHolder::document_complete, this, &Tfrmhhbj::wbwebbDocumentComplete);
}

void Tfrmhhbj::set_tool_buttons(bool b1, bool b2, bool b3)
{
    btn1->setEnabled(b1);
    btn2->setEnabled(b2);
    btn3->setEnabled(b3);
}

// Shows only the given panel of the three, and repaints each one at once instead of waiting for
// the next pass of the event loop.
void Tfrmhhbj::show_view(QFrame* view)
{
    for (QFrame* v : {pan01, pan02, pan03}) {
        v->setVisible(v == view);
        v->repaint();
    }
}

// Views and tool bar

void Tfrmhhbj::btn1Click()
{
    session.view_mode = ViewMode::Search;
    const int n = ADOQuery2->record_count();
    // With 5 rows in the result query the status reports that count, and with no rows it names the
    // current operation instead.
    set_status(n >= 1 ? QStringLiteral("比价搜索结果有: %1 条记录").arg(n) : QStringLiteral("当前操作: 网购比价搜索"));
    show_view(pan01);
    suiImagePanel1->hide_progress();
    set_tool_buttons(false, true, true);
}

void Tfrmhhbj::btn9Click()
{
    // Each click makes a new about window.
    auto* about = new Tfrmabout(windowTitle(), this);
    about->show();
}

void Tfrmhhbj::btn10Click()
{
    close();
}

void Tfrmhhbj::open_link(int which)
{
    browser->open(outbound_address(static_cast<OutboundLink>(which), settings));
}

// Search

void Tfrmhhbj::suiButton1Click()
{
    // The word is trimmed and stored, and every box is checked, before the result tables are
    // emptied and the picture index is opened for the new word.
    session.word_indexed = false;
    session.search_word.clear();
    Edt_word->setText(Edt_word->text().trimmed());
    session.search_word = Edt_word->text();
    wbwebb->text().clear();
    session.account_pending = false;
    set_tool_buttons(false, true, true);
    const QString waiting = QStringLiteral("正在进行智能比价搜索，请稍后...... ");
    progress_show(waiting, 0);
    // When box 0 is off, checking it runs suiCheckBoxClick(0), which checks boxes 1 to 7, and each
    // of those toggles reruns the filter. The loop then finds every box checked. A box that is
    // already checked emits no toggled signal.
    for (QCheckBox* box : suiCheckBox)
        if (!box->isChecked())
            box->setChecked(true);
    empty_results(*ADOQuery2, *qry1);
    session.word_indexed = open_picture_index(*qry1, session.search_word);
    progress_show(waiting, search_progress_start());
    reopen(*ADOQuery2);
    // An empty word stops here, leaving the results emptied and requesting no page.
    if (Edt_word->text().trimmed().isEmpty())
        return;
    wbwebb->navigate(address::list_all(settings.service_host(), session.search_word, session.acct_user,
                                       session.acct_pass));
}

void Tfrmhhbj::suiButton4Click()
{
    session.view_mode = ViewMode::Search;
    Edt_word->setText(edt_key->text());
    show_view(pan01);
    suiButton1Click();
}

void Tfrmhhbj::labRCClick(ClickableLabel* label)
{
    edt_key->setText(label->text().trimmed());
    suiButton4Click();
}

// The thumbnail folder is ensured for every completed page, but only the search view ingests it. A
// page that leaves 12 rows starts no fetch, and one that leaves 13 rows does.
void Tfrmhhbj::wbwebbDocumentComplete(bool from_server)
{
    cache.ensure_folder();
    // The page is already captured into mmo1 by the holder.
    if (session.view_mode != ViewMode::Search)
        return;
    ingestion->read(wbwebb->text(), from_server);
    set_result_column_colours();
    if (ADOQuery2->record_count() > 12)
        start_thumb_fetch();
}

void Tfrmhhbj::set_result_column_colours()
{
    DataSource1->set_column_colours();
}

void Tfrmhhbj::start_thumb_fetch()
{
    fetchers->start(take_snapshot(*ADOQuery4),
                    picture_http_options(settings.connect_timeout_s(), settings.stall_timeout_s()), cache);
    // The fetcher only writes files; the grid is repainted now and then so that the
    // thumbnails show as they arrive.
    thumb_refresh->start();
}

// Runs on each refresh-timer tick. The viewport is repainted every time so that arriving files
// show, and the first tick that finds no fetcher running reaps them and stops the timer.
void Tfrmhhbj::refresh_thumbnails()
{
    DBGridEh1->viewport()->update();
    if (fetchers->running() == 0) {
        fetchers->reap();
        thumb_refresh->stop();
    }
}

// Merchant filter

void Tfrmhhbj::suiCheckBoxClick(int index)
{
    QCheckBox* box = suiCheckBox[index];
    // Checking box 0 checks the other seven, and unchecking any of those seven unchecks box 0.
    // Checking one of them, or unchecking box 0, changes no other box. The filter reruns in every
    // case.
    if (index == 0) {
        if (box->isChecked())
            for (int i = 1; i < 8; ++i)
                suiCheckBox[i]->setChecked(true);
    } else if (!box->isChecked()) {
        suiCheckBox[0]->setChecked(false);
    }
    get_cxnr();
}

void Tfrmhhbj::get_cxnr()
{
    std::array<bool, 8> boxes{};
    for (int i = 0; i < 8; ++i)
        boxes[i] = suiCheckBox[i]->isChecked();
    // The qualified name reaches the free function, which the member of the same name would
    // otherwise hide.
    hh::get_cxnr(*ADOQuery2, boxes, *this);
}

} // namespace hh
