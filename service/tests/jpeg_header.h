/*
 * Wraps one TurboJPEG decompress handle for the life of a reader, so a test can get a JPEG's width
 * and height from its header alone. The handle is made in the constructor, which throws if it
 * cannot be made, and freed in the destructor; copying is deleted so two readers never free the
 * same handle.
 */
#pragma once
// Reads a JPEG's size without decoding its pixels.
#include <stdexcept>
#include <string>
#include <turbojpeg.h>

namespace hh::service::test {

struct JpegSize {
    int width = 0, height = 0;
};

class JpegHeaderReader {
public:
    JpegHeaderReader() : handle_(tjInitDecompress())
    {
        if (!handle_)
            throw std::runtime_error("cannot start the JPEG decoder");
    }
    ~JpegHeaderReader() { tjDestroy(handle_); }
    JpegHeaderReader(const JpegHeaderReader&) = delete;
    JpegHeaderReader& operator=(const JpegHeaderReader&) = delete;

    // Throws when the bytes are no JPEG.
    JpegSize read(const std::string& jpeg) const
    {
        JpegSize size;
        // The header call needs somewhere to put the subsampling and colourspace, but only the
        // width and height are returned.
        int subsampling = 0, colourspace = 0;
        if (tjDecompressHeader3(handle_, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                                &size.width, &size.height, &subsampling, &colourspace) != 0)
            throw std::runtime_error(std::string("not a JPEG: ") + tjGetErrorStr2(handle_));
        return size;
    }

private:
    tjhandle handle_;
};

} // namespace hh::service::test
