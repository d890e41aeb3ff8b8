// The main window's creation, start-up sequence, layout and closing.
#include "tfrmhhbj.h"

#include "artwork.h"
#include "error_report.h"
#include "clickable_label.h"
#include "message_box.h"
#include "progress_panel.h"

#include "favourites/listing.h"
#include "platform/browser_launcher.h"
#include "platform/http_client.h"
#include "platform/page_holder.h"
#include "platform/temp_path.h"
#include "search/result_ingestion.h"
#include "search/thumb_fetcher.h"
#include "settings/settings_row.h"
#include "store/database.h"
#include "store/query.h"
#include "views/data_grid.h"
#include "views/favourites_actions.h"
#include "views/favourites_model.h"
#include "views/preview_panel.h"
#include "views/results_actions.h"
#include "views/results_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hh {
namespace {

// A font of that family at an exact pixel size rather than a point size, so the fixed pixel layout
// below does not shift with screen DPI.
QFont song(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Auto-fill makes the frame paint its own background, so a view laid over another hides it
// completely. The object name lets the skin stylesheet and the tests find the frame.
QFrame* panel(QWidget* parent, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setAutoFillBackground(true);
    return p;
}

// With a negative width only the position is set and the widget keeps its default size; callers
// then use adjustSize() or a layout. With a width, the full geometry is fixed.
template <typename W>
W* placed(QWidget* parent, const char* name, int x, int y, int w = -1, int h = -1)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    if (w < 0)
        widget->move(x, y);
    else
        widget->setGeometry(x, y, w, h);
    return widget;
}

// There are six rows of eight hot words, read into labels named lab<row><column> with a 1-based
// column. Row 3, column 4 ("iphone4") becomes "lab34" at x = 25 + 100*3 = 325, y = 123 + 40*3 =
// 243.
const char* const kHotWords[6][8] = {
    {"舌尖中国", "婴儿奶粉", "左旋肉碱", "减肥药", "瘦腿精油", "按摩器", "健身器", "胶原蛋白"},
    {"女装新款", "连衣裙", "长袖T恤", "女装雪纺", "新款韩版", "情侣装", "亲子装", "休闲裤"},
    {"身体美白", "防脱生发", "BB霜", "香奈儿", "芳草集", "金戒指", "手链", "水晶项链"},
    {"苹果手机", "安卓手机", "iphone5", "iphone4", "乐Phone", "HTC", "小米手机", "三星手机"},
    {"智能手机", "ipad2", "ipad3", "ipod", "液晶电视", "自动洗衣机", "电冰箱", "笔记本电脑"},
    {"苹果/APPLE", "诺基亚", "联想", "华为", "ZTE/中兴", "摩托罗拉", "Sony/索尼", "OPPO/欧普"},
};

// The captions and x positions of the eight store checkboxes, matched by index. Box i is named
// suiCheckBox<i+1>.
const char* const kBoxCaptions[8] = {"全部", "淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
const int kBoxX[8] = {20, 88, 173, 273, 373, 463, 553, 658};

} // namespace

// A null launcher is allowed; FormCreate then replaces it with the system browser built from the
// settings.
Tfrmhhbj::Tfrmhhbj(std::unique_ptr<BrowserLauncher> launcher, QWidget* parent)
    : QWidget(parent), browser(std::move(launcher))
{
    FormCreate();
}

// Waits up to 3 s for running fetchers. FormClose has normally stopped them already, so this
// covers a window destroyed without being closed.
Tfrmhhbj::~Tfrmhhbj()
{
    // Fetchers only touch the cache folder, but they must not outlive the window's state.
    if (fetchers)
        fetchers->stop_all(std::chrono::milliseconds(3000));
}

// Order matters here: settings come first because they give the browser command, the database
// password and the timeouts. The database must be open before any Query is made. The queries and
// the cache must exist before SettingsRow, ResultIngestion and Listing are built, since these take
// them by reference. A StoreError from opening the database propagates out of the constructor, so
// no window is made.
void Tfrmhhbj::FormCreate()
{
    // The view mode stays NotShown until the first show switches it to Search.
    session.view_mode = ViewMode::NotShown;
    session.app_dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The ini file and the database are resolved against the current directory, not the
    // executable's folder. Only the skin file is taken from beside the executable.
    settings = AppSettings::load(QDir::current().filePath(QStringLiteral("hhbj.ini")));
    if (!browser)
        browser = std::make_unique<SystemBrowser>(settings.browser_command());

    // The database is opened while the window is created; a failure ends the program.
    try {
        ADOConnection1 = Database::open(QStringLiteral("hhmd.dat"), settings.db_password());
    } catch (const StoreError& e) {
        // The engine's own text stays; the user also learns which file and what to do.
        throw StoreError(QStringLiteral("无法打开数据库 %1：%2\n（数据库文件可用 hhbj-mkdb 新建；密码由 hhbj.ini 的 db_password 设定）")
                             .arg(QDir::current().filePath(QStringLiteral("hhmd.dat")), QString::fromUtf8(e.what()))
                             .toStdString());
    }
    // Each query is parented to the window, so Qt deletes it with the window. The object name lets
    // the window's children be looked up by name.
    auto query = [this](const char* name, const char* sql) {
        auto* q = new Query(*ADOConnection1, QString::fromUtf8(sql), this);
        q->setObjectName(name);
        return q;
    };
    ADOQuery1 = query("ADOQuery1", "select * from word");
    ADOQuery2 = query("ADOQuery2", "select * from cxnr order by jg");
    ADOQuery3 = query("ADOQuery3", "select * from scnr order by scsj");
    ADOQuery4 = query("ADOQuery4", "select * from cxnr order by jg");
    qry1 = query("qry1", "select * from tpb");
    qry2 = query("qry2", "select * from tpb");
    qry3 = query("qry3", "select * from tpb");

    // Both page holders share the same connect and stall timeouts from the settings. Pictures get
    // their own client, built with picture-specific options.
    HttpOptions page_options;
    page_options.connect_timeout_s = settings.connect_timeout_s();
    page_options.stall_timeout_s = settings.stall_timeout_s();
    wbwebb = new PageHolder(page_options, this);
    wbwebb->setObjectName("wbwebb");
    WebBrowser1 = new PageHolder(page_options, this);
    WebBrowser1->setObjectName("WebBrowser1");
    IdHTTP = std::make_unique<HttpClient>(picture_http_options(settings.connect_timeout_s(), settings.stall_timeout_s()));
    fetchers = std::make_unique<FetcherPool>();
    // The timer is only configured here; every 400 ms it runs refresh_thumbnails for as long as
    // something has started it.
    thumb_refresh = new QTimer(this);
    thumb_refresh->setInterval(400);
    connect(thumb_refresh, &QTimer::timeout, this, &Tfrmhhbj::refresh_thumbnails);
    // The settings row reads and writes through qry2. Both readers share the same HTTP client and
    // the same cache object.
    settings_row = std::make_unique<SettingsRow>(*qry2, settings, session);
    // The readers hold the cache by reference; start-up points it at the picture folder.
    ingestion = std::make_unique<ResultIngestion>(session, *this, *ADOQuery1, *ADOQuery2, *qry1, *settings_row,
                                                  *IdHTTP, cache);
    listing = std::make_unique<Listing>(session, *this, *ADOQuery3, *qry3, *settings_row, *IdHTTP, cache);

    setObjectName("frmhhbj");
    setWindowTitle(SettingsRow::title_for(QString()));
    setMinimumSize(200, 50);
    // Mouse tracking plus this filter lets button-less moves over the window reach eventFilter,
    // which hides the preview.
    setMouseTracking(true);
    installEventFilter(this);

    build_tool_bar();
    build_views();
    build_status_bar();
    // These are created after the views so they stack above them as later siblings.
    suiImagePanel1 = new ProgressPanel(this);
    BigPanel = new PreviewPanel(this);
    // Signals are connected only after every widget and reader exists.
    wire();

    // The skin file beside the executable gives the designed look; without it the plain look stays.
    QFile skin(session.app_dir + QStringLiteral("hhbj.sui"));
    // A missing or unreadable skin file is not an error.
    if (skin.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(skin.readAll()));
    // The designed size, in case the start-up sequence stops before it sizes the window.
    resize(1020, 700);
}

// Buttons are 97 px wide, laid left to right from x = 2; each null slot is a 2 px separator. The
// positions come out as btn1 2, btn2 99, btn3 196, btn5 295, btn8 392, btn7 489, btn9 586, btn10
// 685.
void Tfrmhhbj::build_tool_bar()
{
    suiToolBar1 = panel(this, "suiToolBar1");
    suiToolBar1->setMouseTracking(true);
    suiToolBar1->installEventFilter(this);
    // The slot is the member that receives the created button; a null slot marks a separator, and
    // no widget is made for it.
    struct Button {
        QToolButton** slot;
        const char* name;
        const char* caption;
        int picture;
    };
    const Button buttons[] = {
        {&btn1, "btn1", "   网购比价搜索   ", 18}, {&btn2, "btn2", "商品收藏夹", 11},
        {&btn3, "btn3", "商品降价通知", 14},      {nullptr, "ToolButton2", nullptr, 0},
        {&btn5, "btn5", "网购网址", 13},          {&btn8, "btn8", "官方网站", 6},
        {&btn7, "btn7", "用户反馈", 3},           {&btn9, "btn9", "关于软件", 8},
        {nullptr, "ToolButton6", nullptr, 0},     {&btn10, "btn10", "关闭窗口", 9},
    };
    int x = 2;   // ToolButton1, the leading separator
    for (const Button& b : buttons) {
        if (!b.slot) {
            x += 2;
            continue;
        }
        auto* button = placed<QToolButton>(suiToolBar1, b.name, x, 0, 97, 55);
        button->setText(QString::fromUtf8(b.caption));
        button->setIcon(artwork::tool_picture(b.picture));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        *b.slot = button;
        x += 97;
    }
}

// Three views share the area between the tool bar and the status bar: pan03 is the start page,
// pan01 the search results and pan02 the list. FormResize sets their geometry, and only the start
// page is left visible here.
void Tfrmhhbj::build_views()
{
    // The start page.
    pan03 = panel(this, "pan03");
    pan03->setFrameShape(QFrame::StyledPanel);
    pan03->setFrameShadow(QFrame::Sunken);
    // The start page's content is a fixed 810×500 block that FormResize keeps centred.
    suiPanel = placed<QFrame>(pan03, "suiPanel", 0, 0, 810, 500);
    placed<QLabel>(suiPanel, "Label1", 24, 48)->setText(QStringLiteral("商品名称或型号："));
    edt_key = placed<QLineEdit>(suiPanel, "edt_key", 152, 44, 456, 22);
    suiButton4 = placed<QPushButton>(suiPanel, "suiButton4", 625, 35, 169, 40);
    suiButton4->setText(QStringLiteral(" 智能比价搜索"));
    suiButton4->setCursor(Qt::PointingHandCursor);
    placed<QLabel>(suiPanel, "Label2", 24, 88)->setText(QStringLiteral("热门搜索关键字："));
    for (int r = 0; r < 6; ++r) {
        for (int c = 1; c <= 8; ++c) {
            const QByteArray name = "lab" + QByteArray::number(r) + QByteArray::number(c);
            auto* label = placed<ClickableLabel>(suiPanel, name.constData(), 25 + 100 * (c - 1), 123 + 40 * r);
            label->setText(QString::fromUtf8(kHotWords[r][c - 1]));
            QFont f = song(15);
            f.setUnderline(true);
            label->setFont(f);
            label->setStyleSheet(QStringLiteral("color: #0000FF; background: transparent;"));
            label->setCursor(Qt::PointingHandCursor);
            label->adjustSize();
            // The labels are kept in order, row by row, so they can be connected later.
            hot_labels << label;
        }
    }
    placed<QLabel>(suiPanel, "Label3", 24, 383)->setText(QStringLiteral("电子商务联盟："));
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "Image" + QByteArray::number(i + 1);
        // Logos are 80×33 and scaled to fit; logo i takes merchant picture i+1.
        auto* logo = placed<ClickableLabel>(suiPanel, name.constData(), 25 + 100 * i, 417, 80, 33);
        logo->setPixmap(artwork::merchant_logo(i + 1));
        logo->setScaledContents(true);
        logo->setCursor(Qt::PointingHandCursor);
        Image[i] = logo;
    }

    // The search view.
    pan01 = panel(this, "pan01");
    pnl1 = panel(pan01, "pnl1");
    pnl1->setFixedHeight(70);
    pnl1->setFrameShape(QFrame::Panel);
    pnl1->setFrameShadow(QFrame::Raised);
    pnl1->setMouseTracking(true);
    pnl1->installEventFilter(this);
    placed<QLabel>(pnl1, "lbl1", 24, 24)->setText(QStringLiteral("商品名称或型号："));
    Edt_word = placed<QLineEdit>(pnl1, "Edt_word", 144, 20, 617, 22);
    suiButton1 = placed<QPushButton>(pnl1, "suiButton1", 792, 11, 169, 40);
    suiButton1->setText(QStringLiteral(" 智能比价搜索"));
    suiButton1->setCursor(Qt::PointingHandCursor);
    pnl2 = panel(pan01, "pnl2");
    // A layout makes the results grid fill pnl2 with no margin.
    DBGridEh1 = new DataGrid(DataGrid::Kind::Results, pnl2);
    DBGridEh1->setObjectName("DBGridEh1");
    auto* grid1_layout = new QVBoxLayout(pnl2);
    grid1_layout->setContentsMargins(0, 0, 0, 0);
    grid1_layout->addWidget(DBGridEh1);
    pnl3 = panel(pan01, "pnl3");
    pnl3->setFixedHeight(55);
    pnl3->setFrameShape(QFrame::Panel);
    pnl3->setFrameShadow(QFrame::Raised);
    pnl3->setMouseTracking(true);
    pnl3->installEventFilter(this);
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "suiCheckBox" + QByteArray::number(i + 1);
        auto* box = placed<QCheckBox>(pnl3, name.constData(), kBoxX[i], 16);
        box->setText(QString::fromUtf8(kBoxCaptions[i]));
        box->setFont(song(15));
        // Every store starts selected.
        box->setChecked(true);
        box->adjustSize();
        suiCheckBox[i] = box;
    }
    auto* view1_layout = new QVBoxLayout(pan01);
    view1_layout->setContentsMargins(0, 0, 0, 0);
    view1_layout->setSpacing(0);
    view1_layout->addWidget(pnl1);
    // The grid takes all the height left between the fixed 70 px search bar and the fixed 55 px
    // checkbox bar.
    view1_layout->addWidget(pnl2, 1);
    view1_layout->addWidget(pnl3);
    pan01->hide();

    // The list view.
    pan02 = panel(this, "pan02");
    DBGridEh2 = new DataGrid(DataGrid::Kind::Favourites, pan02);
    DBGridEh2->setObjectName("DBGridEh2");
    auto* view2_layout = new QVBoxLayout(pan02);
    view2_layout->setContentsMargins(0, 0, 0, 0);
    view2_layout->addWidget(DBGridEh2);
    pan02->hide();
}

// The first two panels are pinned at 240 and 350 px, and the third stretches over what remains, at
// least 50 px. set_status and status_text use only panel 0.
void Tfrmhhbj::build_status_bar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    const int widths[3] = {240, 350, 50};
    const QString fixed[3] = {
        QString(), QStringLiteral(" 温馨提示：本软件只提供比价服务，交易服务由各大电商提供。"),
        QStringLiteral("电商联盟：淘宝网、京东商城、亚马逊、当当网、苏宁易购、一号店……")};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(fixed[i], StatusBar1);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(widths[i]);
        if (i < 2)
            label->setFixedWidth(widths[i]);
        StatusBar1->addWidget(label, i == 2 ? 1 : 0);
        status_panels[i] = label;
    }
}

// Only windows parented directly to this one are counted.
int Tfrmhhbj::hidden_window_count() const
{
    return int(findChildren<Tfrmsc*>(QString(), Qt::FindDirectChildrenOnly).size());
}

// FormShow runs on the first show only. An exception stops the sequence at that step and is
// reported, but the window stays shown.
void Tfrmhhbj::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shown_once)
        return;
    shown_once = true;
    // A failing start-up step ends the sequence there; the window still shows.
    try {
        FormShow();
    } catch (...) {
        report_current_exception();
    }
}

void Tfrmhhbj::FormShow()
{
    // 1-2: the connection stays open; the queries are reopened on their designed statements.
    for (Query* q : {ADOQuery1, ADOQuery2, ADOQuery3, qry1, qry2, qry3}) {
        q->close();
        q->open();
    }
    // 3: outer size 1020 x 700, centred.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    resize(1020 - frame.left() - frame.right(), 700 - frame.top() - frame.bottom());
    // The frame's top-left goes half of 1020×700 up and left of the available area's centre.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(510, 350));
    // 4-6
    session.view_mode = ViewMode::Search;
    session.aff_pid.clear();
    session.aff_union.clear();
    // The account is marked pending before the settings row is read; request_account is then made
    // only if that row says one is needed.
    session.account_pending = true;
    session.temp_dir = get_temp_path();
    // The readers hold this cache by reference, so assigning it here points them at the picture
    // folder.
    cache = ThumbCache(session.picture_dir());
    cache.ensure_folder();
    DataSource1->set_cache(cache);
    DataSource2->set_cache(cache);
    // 7-9
    show_view(pan03);
    set_status(QStringLiteral("货比三家，比价帮助您更省钱、省事！"));
    // 10: rows of the last run's search are gone; the favourites stay.
    if (ADOQuery2->record_count() > 0) {
        qry1->set_sql(QStringLiteral("delete from cxnr"));
        qry1->exec_sql();
    }
    ADOQuery2->close();
    ADOQuery2->open();
    // 11
    qry1->set_sql(QStringLiteral("select * from tpb"));
    qry1->open();
    // 12: settings row, version in the title, the account.
    const bool need_account = settings_row->open_and_read();
    setWindowTitle(SettingsRow::title_for(session.ver_text));
    if (need_account)
        request_account();
    // 13: the affiliate identifiers.
    if (settings_row->read_affiliates())
        request_version_page();
}

void Tfrmhhbj::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void Tfrmhhbj::FormResize()
{
    // Column widths scale with the outer frame width W, while the views use the client height H.
    // The three views fill what is left below the 55 px tool bar and above the 21 px status bar.
    const int W = frameGeometry().width();
    const int H = height();
    const int tool_height = 55;
    const int status_height = 21;
    suiToolBar1->setGeometry(0, 0, width(), tool_height);
    StatusBar1->setGeometry(0, H - status_height, width(), status_height);
    for (QFrame* view : {pan01, pan02, pan03})
        view->setGeometry(0, tool_height, width(), H - tool_height - status_height);

    // Column 0 is fixed at 70 px and the rest are fractions of W. With W = 1020, columns 1 to 3
    // are 265, 40 and 102 px.
    const int results[10] = {70, W / 4 + 10, W / 25, W / 10, W / 11, W / 9, W / 15, W / 15, W / 12, W / 15};
    for (int c = 0; c < 10; ++c)
        DBGridEh1->setColumnWidth(c, results[c]);
    // Offsets of 400 and 250 are near half of the 810×500 block, which keeps it centred.
    suiPanel->move(pan03->width() / 2 - 400, pan03->height() / 2 - 250);
    const int favourites[8] = {77, W / 4 + 20, W / 25, W / 10, W / 10, W / 5, W / 13, W / 12};
    for (int c = 0; c < 8; ++c)
        DBGridEh2->setColumnWidth(c, favourites[c]);
    // The progress panel is recentred horizontally, halfway down the list view, and reset on every
    // resize.
    suiImagePanel1->move(W / 2 - 400, pan02->height() / 2);
    suiImagePanel1->reset();
    // The viewports are repainted so cells redraw at the new column widths.
    DBGridEh1->viewport()->update();
    DBGridEh2->viewport()->update();
}

void Tfrmhhbj::closeEvent(QCloseEvent* e)
{
    FormClose();
    QWidget::closeEvent(e);
}

// Up to 3 s is spent waiting for picture fetchers.
void Tfrmhhbj::FormClose()
{
    // Everything was stored when it was made; only the fetchers are told to stop.
    fetchers->stop_all(std::chrono::milliseconds(3000));
}

// Any mouse move over a filtered widget hides the preview, with btn7 as the only exception. A
// button-less move over btn7 is consumed, so the preview stays and nothing underneath sees the
// move. A move with a button pressed passes on unfiltered, and the preview is not hidden either.
bool Tfrmhhbj::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // The feedback button has no move handler of its own and keeps the preview; its
        // moves must not reach the tool bar underneath either.
        if (watched == btn7)
            return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
        hide_preview();
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrmhhbj::hide_preview()
{
    BigPanel->hide_preview();
}

// UiPort

void Tfrmhhbj::progress_show(const QString& text, int position)
{
    // The progress calls forward straight to the progress panel.
    suiImagePanel1->show_progress(text, position);
}

void Tfrmhhbj::progress_update(const QString& text, int position)
{
    suiImagePanel1->update_progress(text, position);
}

void Tfrmhhbj::progress_hide()
{
    suiImagePanel1->hide_progress();
}

void Tfrmhhbj::set_status(const QString& text)
{
    // Only the first status panel changes; the other two keep their fixed text.
    status_panels[0]->setText(text);
}

QString Tfrmhhbj::status_text() const
{
    // The tests read the search outcome through this text, comparing it to the exact status
    // strings.
    return status_panels[0]->text();
}

void Tfrmhhbj::notice(const QString& text)
{
    // Messages go through MessageSeam, so tests can collect them instead of a dialog appearing.
    MessageSeam::information(this, QStringLiteral("提示"), text);
}

bool Tfrmhhbj::confirm(const QString& text)
{
    return MessageSeam::question(this, QStringLiteral("提示"), text);
}

} // namespace hh
