#include "jpeg_header.h"
#include "service/catalogue.h"
#include "service/pictures.h"

#include <gtest/gtest.h>

namespace hh::service {
namespace {

using test::JpegHeaderReader;

TEST(Pictures, EveryProductHasBothPictures)
{
    JpegHeaderReader decoder;
    for (const auto& o : build_catalogue()) {
        for (const int size : {kThumbnailSize, kLargeSize}) {
            const auto hd = decoder.read(render_picture(o.product_code, size));
            ASSERT_EQ(hd.width, size) << o.product_code;
            ASSERT_EQ(hd.height, size) << o.product_code;
        }
    }
}

TEST(Pictures, AreFixedPerProductAndVaryBetweenProducts)
{
    EXPECT_EQ(render_picture("TB000001", kThumbnailSize), render_picture("TB000001", kThumbnailSize));
    EXPECT_NE(render_picture("TB000001", kThumbnailSize), render_picture("TM000002", kThumbnailSize));
}

TEST(Pictures, CacheKeepsSizesApart)
{
    PictureCache cache;
    const std::string& small = cache.get("JD000003", false);
    const std::string& large = cache.get("JD000003", true);
    EXPECT_EQ(&small, &cache.get("JD000003", false));
    JpegHeaderReader decoder;
    EXPECT_EQ(decoder.read(small).width, kThumbnailSize);
    EXPECT_EQ(decoder.read(large).width, kLargeSize);
}

} // namespace
} // namespace hh::service
