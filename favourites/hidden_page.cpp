#include "hidden_page.h"

#include "platform/guarded.h"
#include "platform/page_holder.h"

namespace hh {

HiddenPage::HiddenPage(HiddenPageHost& host, const HttpOptions& options, QObject* parent)
    : QObject(parent), host_(host)
{
    setObjectName(QStringLiteral("hidden_page"));
    loader_ = new PageHolder(options, this);
    loader_->setObjectName(QStringLiteral("hidden_page_loader"));
    connect(loader_, &PageHolder::document_complete, this,
            guarded_slot([this](bool from_server) { on_page_complete(from_server); }));
}

HiddenPage::~HiddenPage() = default;

PageText& HiddenPage::text()
{
    return loader_->text();
}

void HiddenPage::on_page_complete(bool from_server)
{
    // A page on its way out reads nothing more.
    if (destroying_)
        return;
    host_.set_page_recognised(false);
    const ViewMode view = host_.view_mode();
    if (view == ViewMode::Search)
        host_.read_version_page(*this, from_server);
    else if (view == ViewMode::Favourites || view == ViewMode::PriceDrops)
        host_.set_page_recognised(host_.run_listing(*this, from_server));
    host_.close_newest_hidden_page();
}

void HiddenPage::close()
{
    closed_ = true;
    if (host_.page_recognised()) {
        if (!destroying_) {
            destroying_ = true;
            deleteLater();
        }
    }
}

} // namespace hh
