#include "hidden_page.h"

#include "platform/guarded.h"
#include "platform/page_holder.h"

#include <QScopeGuard>

namespace hh {

HiddenPage::HiddenPage(Kind kind, Reader read, const HttpOptions& options, QObject* parent)
    : QObject(parent), kind_(kind), read_(std::move(read))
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
    if (released_)
        return;
    // Released also when the reading fails: a loader kept for nothing holds a thread
    // and a connection until the program ends.
    const auto release_at_end = qScopeGuard([this] { release(); });
    if (read_)
        read_(*this, from_server);
}

void HiddenPage::release()
{
    if (released_)
        return;
    released_ = true;
    deleteLater();
}

} // namespace hh
