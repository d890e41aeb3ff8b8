#include "picture_folder.h"

#include "platform/thumb_cache.h"
#include "platform/ui_port.h"

#include <exception>

namespace hh {

bool PictureFolder::ready()
{
    try {
        cache_.ensure_folder();
    } catch (const std::exception& e) {
        problem_ = QString::fromUtf8(e.what());
        return false;
    }
    problem_.clear();
    // Should the folder go again later, that is news worth telling.
    reported_ = false;
    return true;
}

void PictureFolder::report()
{
    if (problem_.isEmpty() || reported_)
        return;
    reported_ = true;
    ui_.notice(problem_ + QStringLiteral("，商品图片将不显示。请检查临时文件夹是否存在、可写且有剩余空间。"));
}

} // namespace hh
