// Paints the results grid over a 1,000-row result whose thumbnails are 800 x 800 JPEGs,
// page by page offscreen, with a cold and a warm picture memo; and times one scaled
// decode of such a JPEG against one full-size decode.
#include "bench/bench_util.h"
#include "platform/jpeg_decoder.h"
#include "platform/thumb_cache.h"
#include "settings/app_settings.h"
#include "store/database.h"
#include "store/picture_index_store.h"
#include "store/results_store.h"
#include "testing/jpeg_maker.h"
#include "views/data_grid.h"
#include "views/picture_memo.h"
#include "views/results_model.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Row i uses picture i % kDistinctPictures, so the 25 JPEGs repeat every 25 rows.
constexpr int kRows = 1000;
constexpr int kPictureSide = 800;
constexpr int kDistinctPictures = 25;

// A picture with some detail, so the decoder has real work to do.
QByteArray make_jpeg(int seed)
{
    // The seed shifts every channel's pattern, so each of the 25 pictures encodes differently.
    QImage image(kPictureSide, kPictureSide, QImage::Format_RGB888);
    for (int y = 0; y < kPictureSide; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < kPictureSide; ++x) {
            line[3 * x] = uchar((x * (seed + 3) + y) & 0xFF);
            line[3 * x + 1] = uchar((y * 2 + seed * 40) & 0xFF);
            line[3 * x + 2] = uchar(((x ^ y) + seed * 17) & 0xFF);
        }
    }
    return hh::testing::make_jpeg(image, 85);
}

using hh::bench::median;

// nsecsElapsed in milliseconds, for example 2,500,000 ns is 2.5 ms.
double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, since the platform is chosen at construction. A platform
    // already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));

    QTemporaryDir dir;
    const QString db_path = dir.filePath("hhmd.dat");
    // The file is created and then opened with the same password from the settings.
    const QString password = hh::AppSettings().db_password();
    hh::Database::create(db_path, password);
    auto db = hh::Database::open(db_path, password);
    const hh::ThumbCache cache(dir.filePath("hhpic"));
    // The folder must exist before the loop below writes a thumbnail file per product code.
    cache.ensure_folder();

    std::vector<QByteArray> pictures;
    for (int i = 0; i < kDistinctPictures; ++i)
        pictures.push_back(make_jpeg(i));
    const char* shops[] = {"淘宝网", "天猫商城", "京东商城", "亚马逊", "当当网", "苏宁易购", "1号店"};
    // One transaction around all 2,000 inserts.
    db->exec("begin");
    for (int i = 0; i < kRows; ++i) {
        const QString cph = QStringLiteral("BENCH%1").arg(i);
        QFile f(*cache.thumb_path(cph));
        if (!f.open(QIODevice::WriteOnly) || f.write(pictures[size_t(i % kDistinctPictures)]) < 0)
            throw std::runtime_error("cannot write a thumbnail");
        db->exec("insert into cxnr (bh, cph, cpmc, jg, rc, sjlx, hdxx, zpbz, pjjb, \"check\", bz1, bz2) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {i + 1, cph, QStringLiteral("商品名称 型号 %1 大容量 新款 正品行货").arg(i), 10 + i * 1.5, 100 + i,
                  QString::fromUtf8(shops[i % 7]), QStringLiteral("满100减10"), QStringLiteral("正品"),
                  QStringLiteral("★★★★"), i % 3 ? QStringLiteral("点击收藏") : QStringLiteral("已收藏"),
                  QStringLiteral("加载中…"), QStringLiteral("精准比价")});
        // Ties each product to the keyword 'bench', which products_of reads back below.
        db->exec("insert into tpb (word, tpid, bh) values ('bench', ?, ?)", {cph, QString::number(i + 1)});
    }
    db->exec("commit");

    hh::ResultsStore results(*db);
    hh::ResultsModel model;
    model.set_rows(results.rows({std::nullopt, QStringLiteral("jg"), false}));
    model.set_indexed_products(hh::PictureIndexStore(*db).products_of(QStringLiteral("bench")));
    model.set_cache(cache);
    model.set_column_colours();
    hh::DataGrid grid(hh::DataGrid::Kind::Results);
    grid.setModel(&model);
    const int W = 1020;
    // Derived from W = 1020. For example, column 1 is 1020 / 4 + 10 = 265 and column 2 is 1020 /
    // 25 = 40 (integer division).
    const int widths[10] = {70, W / 4 + 10, W / 25, W / 10, W / 11, W / 9, W / 15, W / 15, W / 12, W / 15};
    for (int c = 0; c < 10; ++c)
        grid.setColumnWidth(c, widths[c]);
    // 22 + 8 × 70 + 2 = 584 px high, room for eight 70 px rows plus 24 px.
    grid.resize(1004, 22 + 8 * 70 + 2);   // the results grid of a 1020 x 700 window
    grid.show();
    QCoreApplication::processEvents();

    QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid.verticalScrollBar();
    // At least 1 so the loop below always advances; a 560 px viewport would give 8 rows and 125
    // pages of 1,000 rows.
    const int rows_per_page = std::max(1, grid.viewport()->height() / 70);
    auto paint_pages = [&] {
        std::vector<double> times;
        for (int top = 0; top < kRows; top += rows_per_page) {
            bar->setValue(top);
            QElapsedTimer t;
            t.start();
            // Only render is timed; moving the scroll bar is not.
            grid.render(&target);
            times.push_back(ms(t));
        }
        return times;
    };

    // Cleared first so the cold pass has to decode. Decodes are counted as differences of the
    // memo's running total: the warm count subtracts both the starting total and the cold decodes.
    grid.picture_memo().clear();
    const int decodes_before = grid.picture_memo().decode_count();
    const auto cold = paint_pages();
    const int cold_decodes = grid.picture_memo().decode_count() - decodes_before;
    const auto warm = paint_pages();
    const int warm_decodes = grid.picture_memo().decode_count() - decodes_before - cold_decodes;

    std::vector<double> scaled_times, full_times;
    QSize scaled_size, full_size;
    qint64 total_bytes = 0;
    // Four rounds over the 25 pictures give 100 timings per kind. Bytes are summed only in round
    // 0, so total_bytes / 25 is the average file size.
    for (int round = 0; round < 4; ++round) {
        for (const QByteArray& sample : pictures) {
            QElapsedTimer t;
            t.start();
            // Asks the decoder for a 70 × 70 target; the next decode has no target size, for
            // comparison.
            const QImage scaled = hh::decode_jpeg(sample, QSize(70, 70));
            scaled_times.push_back(ms(t));
            t.restart();
            const QImage full = hh::decode_jpeg(sample);
            full_times.push_back(ms(t));
            scaled_size = scaled.size();
            full_size = full.size();
            if (round == 0)
                total_bytes += sample.size();
        }
    }

    std::printf("bench_grid: %d rows, %dx%d JPEG thumbnails (%d distinct, %lld bytes on average), %d rows per page, "
                "%zu pages\n",
                kRows, kPictureSide, kPictureSide, kDistinctPictures,
                static_cast<long long>(total_bytes / kDistinctPictures), rows_per_page, cold.size());
    std::printf("page paint, cold picture memo: median %.2f ms (max %.2f ms), %d decodes\n", median(cold),
                *std::max_element(cold.begin(), cold.end()), cold_decodes);
    std::printf("page paint, warm picture memo: median %.2f ms (max %.2f ms), %d decodes\n", median(warm),
                *std::max_element(warm.begin(), warm.end()), warm_decodes);
    std::printf("one decode of an %dx%d JPEG: scaled to %dx%d %.2f ms, full size %dx%d %.2f ms (median of %zu)\n",
                kPictureSide, kPictureSide, scaled_size.width(), scaled_size.height(), median(scaled_times),
                full_size.width(), full_size.height(), median(full_times), full_times.size());
    return 0;
}
