#include "service/catalogue.h"
#include "service/pictures.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

namespace hh::service {
namespace {

struct Header {
    int width = 0, height = 0;
};

class Decoder {
public:
    Decoder() : h_(tjInitDecompress()) {}
    ~Decoder() { tjDestroy(h_); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Throws when the bytes are no JPEG.
    Header header(const std::string& jpeg) const
    {
        Header hd;
        int subsampling = 0, colourspace = 0;
        if (tjDecompressHeader3(h_, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &hd.width,
                                &hd.height, &subsampling, &colourspace) != 0)
            throw std::runtime_error(tjGetErrorStr2(h_));
        return hd;
    }

private:
    tjhandle h_;
};

TEST(Pictures, EveryProductHasBothPictures)
{
    Decoder decoder;
    for (const auto& o : build_catalogue()) {
        for (const int size : {kThumbnailSize, kLargeSize}) {
            const Header hd = decoder.header(render_picture(o.cph, size));
            ASSERT_EQ(hd.width, size) << o.cph;
            ASSERT_EQ(hd.height, size) << o.cph;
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
    Decoder decoder;
    EXPECT_EQ(decoder.header(small).width, kThumbnailSize);
    EXPECT_EQ(decoder.header(large).width, kLargeSize);
}

} // namespace
} // namespace hh::service
