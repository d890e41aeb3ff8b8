/*
 * Checks the file-side platform pieces. decode_jpeg is tested for scaling and colours, and
 * ThumbCache for trimming a picture folder by least recent use. Other tests check owner-only
 * permissions on created folders and files, check that write_file_atomic replaces whole files even
 * with two concurrent writers, and check that SystemBrowser runs a command with the URL. Test
 * JPEGs come from a two-way gradient, so both size and colour can be checked pixel by pixel.
 */
#include "platform/atomic_file.h"
#include "platform/browser_launcher.h"
#include "platform/csv_export.h"
#include "platform/thumb_cache.h"
#include "platform/jpeg_decoder.h"
#include "platform/thumb_cache.h"
#include "testing/jpeg_maker.h"
#include "testing/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include <sys/stat.h>

namespace hh {
namespace {

// A 64 x 48 picture: red rising to the right, green rising downwards.
QByteArray make_jpeg(int width = 64, int height = 48)
{
    // Needs width and height above 1, since each divides by one less. At 64 wide, x=0 gives red 0
    // and x=63 gives 255.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / (width - 1), y * 255 / (height - 1), 64));
    // Quality 95 with full colour detail keeps the corner colours within the small tolerance used
    // below.
    return testing::make_jpeg(image, 95, testing::ColourDetail::Full);
}

TEST(JpegDecoderTest, DecodesAtTheSmallestCoveringScale)
{
    const QByteArray jpeg = make_jpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    // The expected sizes are eighths of 64x48. A 20x12 target needs width 20; 2/8 gives only 16,
    // so 3/8 gives 24x18. A 1x1 target gets the smallest eighth, 8x6. Targets larger than the
    // picture, null or with a zero side give full size, never larger.
    struct Case {
        QSize target;
        QSize expected;
    } cases[] = {
        {QSize(), QSize(64, 48)},     {QSize(16, 12), QSize(16, 12)}, {QSize(20, 12), QSize(24, 18)},
        {QSize(8, 6), QSize(8, 6)},   {QSize(1, 1), QSize(8, 6)},     {QSize(64, 48), QSize(64, 48)},
        {QSize(100, 100), QSize(64, 48)}, {QSize(0, 10), QSize(64, 48)},
    };
    for (const Case& c : cases) {
        const QImage image = decode_jpeg(jpeg, c.target);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected) << c.target.width() << "x" << c.target.height();
    }
}

TEST(JpegDecoderTest, KeepsTheColours)
{
    const QImage image = decode_jpeg(make_jpeg());
    ASSERT_FALSE(image.isNull());
    struct Probe {
        int x, y, red, green;
    } probes[] = {{0, 0, 0, 0}, {63, 0, 255, 0}, {0, 47, 0, 255}, {63, 47, 255, 255}};
    for (const Probe& p : probes) {
        const QColor c = image.pixelColor(p.x, p.y);
        EXPECT_NEAR(c.red(), p.red, 8) << p.x << "," << p.y;
        EXPECT_NEAR(c.green(), p.green, 8) << p.x << "," << p.y;
        EXPECT_NEAR(c.blue(), 64, 8) << p.x << "," << p.y;
    }
}

TEST(JpegDecoderTest, NoPictureGivesANullImage)
{
    const QByteArray jpeg = make_jpeg();
    // Empty input, text, HTML, only the first two bytes, and a run of 0xFF bytes all have no
    // decodable picture.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a picture"), QByteArray("<html></html>"),
                                    jpeg.left(2), QByteArray(4096, '\xFF')})
        EXPECT_TRUE(decode_jpeg(bytes).isNull());
    // A picture cut short still shows what arrived.
    EXPECT_EQ(decode_jpeg(jpeg.left(jpeg.size() * 2 / 3)).size(), QSize(64, 48));
}

TEST(JpegDecoderTest, ReadsFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.jpg");
    write_file_atomic(path, make_jpeg());
    // 32x24 is exactly 4/8 of the picture, so the target size comes back unchanged.
    EXPECT_EQ(decode_jpeg_file(path, QSize(32, 24)).size(), QSize(32, 24));
    EXPECT_TRUE(decode_jpeg_file(dir.filePath("missing.jpg")).isNull());
}

// The picture folder keeps within its bound by dropping the least recently used first;
// a picture a fetch found again counts as just used, and other files are no pictures.
TEST(PictureBoundTest, TheLeastRecentlyUsedGoFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    // Each file holds 1000 bytes, and the loop below dates them a minute apart, so A is oldest and
    // E newest.
    const QStringList names = {"A.jpg", "B_dtp.jpg", "C.jpg", "D.jpg", "E.jpg"};
    for (int i = 0; i < names.size(); ++i) {
        QFile f(dir.filePath(names[i]));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1000, 'x'));
        ASSERT_TRUE(f.flush());   // a write after the time is set would set it to now
        ASSERT_TRUE(f.setFileTime(start.addSecs(i * 60), QFileDevice::FileModificationTime));
    }
    // This file alone is 40 times the bound, yet it is not a .jpg, so it is neither counted nor
    // removed.
    write_file_atomic(dir.filePath("notes.txt"), QByteArray(100000, 'n'));
    // Although B is dated second oldest, the touch makes it outlive C and D.
    ThumbCache::touch(dir.filePath("B_dtp.jpg"));   // used again: now the most recent

    PictureBound bound;
    bound.max_bytes = 2500;
    bound.keep_free_bytes = 0;
    // The bound is 2500 bytes and 5000 are held. Dropping A, C and D (3000 bytes) leaves B and E
    // (2000), and stopping earlier would leave 3000, still over.
    const ThumbCache::Trimmed trimmed = ThumbCache(dir.path(), bound).trim();
    EXPECT_EQ(trimmed.removed, 3);
    EXPECT_EQ(trimmed.freed_bytes, 3000);
    EXPECT_EQ(trimmed.kept_bytes, 2000);
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{"B_dtp.jpg", "E.jpg", "notes.txt"}));

    // Within the bound: nothing goes.
    EXPECT_EQ(ThumbCache(dir.path(), bound).trim().removed, 0);

    // A disk short of the room the database needs takes every picture back.
    bound.keep_free_bytes = std::numeric_limits<qint64>::max();
    // No disk has that much free space, so every remaining picture goes, while notes.txt stays.
    EXPECT_EQ(ThumbCache(dir.path(), bound).trim().removed, 2);
    left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, QStringList{"notes.txt"});
}

// The permission bits of a path.
unsigned mode_of(const QString& path)
{
    struct stat st {};
    // Masking with 07777 keeps permission and special bits. A failed stat gives 0, which matches
    // no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A umask that takes nothing away, for the life of the object.
class OpenUmask {
public:
    // umask returns the previous mask, which the destructor puts back. Copying is deleted so the
    // restore happens once.
    OpenUmask() : old_(::umask(0)) {}
    ~OpenUmask() { ::umask(old_); }
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;

private:
    mode_t old_;
};

// With no umask in effect, a created file gets exactly the mode the code asks for. So 0700 and
// 0600 show the code restricts access itself.
TEST(PrivateFilesTest, WhatTheUserKeepsIsTheUsersAloneWhateverTheUmask)
{
    hh::testing::TempWorkDir dir;
    const OpenUmask open;
    const QString pictures = dir.file("hhpic");
    ThumbCache(pictures).ensure_folder();
    EXPECT_EQ(mode_of(pictures), 0700u);
    write_file_atomic(pictures + "/TB000001.jpg", "picture");
    EXPECT_EQ(mode_of(pictures + "/TB000001.jpg"), 0600u);
    // Even an export with no columns and no rows creates the file, and that file is checked as
    // well.
    export_csv(dir.file("export.csv"), {}, {});
    EXPECT_EQ(mode_of(dir.file("export.csv")), 0600u);
    // A file the user already has keeps the permissions the user gave it.
    QFile shared(dir.file("shared.csv"));
    ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
    shared.close();
    // Once the mode is set to 0644 by hand, an export over the existing file must keep it.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.fileName()).constData(), 0644), 0);
    export_csv(shared.fileName(), {}, {});
    EXPECT_EQ(mode_of(shared.fileName()), 0644u);
}

// The second write is longer than the first, and the empty write must still create a file of size
// 0. The hidden-inclusive listing shows no temporary files are left.
TEST(AtomicFileTest, WritesTheWholeFileAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    write_file_atomic(path, "first");
    write_file_atomic(path, "second, longer");
    write_file_atomic(dir.filePath("empty.jpg"), {});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second, longer");
    EXPECT_EQ(QFileInfo(dir.filePath("empty.jpg")).size(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"a.jpg", "empty.jpg"}));
}

TEST(AtomicFileTest, FailureNamesThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no-such-folder/a.jpg");
    try {
        // No folder of that name exists, so the write cannot succeed; the error is caught as
        // std::runtime_error.
        write_file_atomic(path, "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(path), -1) << e.what();
    }
}

TEST(AtomicFileTest, TwoWritersLeaveOneCompleteCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("same.jpg");
    // Two 1 MiB buffers of different bytes, so any mix of the two shows in the content check.
    const QByteArray a(1 << 20, 'a');
    const QByteArray b(1 << 20, 'b');
    for (int round = 0; round < 10; ++round) {
        // The threads capture locals by reference and are joined before those locals go.
        std::thread first([&] { write_file_atomic(path, a); });
        std::thread second([&] { write_file_atomic(path, b); });
        first.join();
        second.join();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content == a || content == b) << "round " << round;
    }
    // After ten contested rounds, only the target remains, with no temporary files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"same.jpg"}));
}

TEST(SystemBrowserTest, RunsTheGivenCommand)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("browser.sh");
    const QString out = dir.filePath("opened.txt");
    // The script writes its first argument to a .part file and then renames it, so opened.txt
    // appears only once complete.
    write_file_atomic(script, ("#!/bin/sh\nprintf '%s' \"$1\" > " + out + ".part && mv " + out + ".part " + out + "\n")
                                  .toUtf8());
    // The launcher can run the script only once it is executable.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString url = QString::fromUtf8("http://example.test/list.aspx?k=%CA%D6%BB%FA&x=壳");
    SystemBrowser(script).open(url);
    ASSERT_TRUE(testing::wait_until([&] { return QFile::exists(out); }, 20000));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The already percent-encoded bytes pass through unchanged, while the raw 壳 arrives UTF-8
    // encoded as %E5%A3%B3.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "http://example.test/list.aspx?k=%CA%D6%BB%FA&x=%E5%A3%B3");
}

TEST(SystemBrowserTest, MissingCommandThrows)
{
    SystemBrowser browser("/no/such/browser");
    // A command that does not exist makes open throw rather than fail silently.
    EXPECT_THROW(browser.open("http://example.test/"), std::runtime_error);
}

} // namespace
} // namespace hh
