/*
 * Owns a PageHolder whose completion signal drives WebBrowser1DocumentComplete. That handler
 * clears the host's recognised flag, passes the page to the version or listing reader by view
 * mode, and then asks the host to close its newest window. FormClose deletes that window only if
 * the flag ended up set.
 */
#include "tfrmsc.h"

#include "platform/page_holder.h"

namespace hh {

Tfrmsc::Tfrmsc(TfrmscHost& host, const HttpOptions& options, QObject* parent) : QObject(parent), host_(host)
{
    setObjectName(QStringLiteral("frmsc"));
    WebBrowser1 = new PageHolder(options, this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    connect(WebBrowser1, &PageHolder::document_complete, this, &Tfrmsc::WebBrowser1DocumentComplete);
}

Tfrmsc::~Tfrmsc() = default;

PageText& Tfrmsc::Memo1()
{
    return WebBrowser1->text();
}

void Tfrmsc::WebBrowser1DocumentComplete(bool from_server)
{
    // A window on its way out reads nothing more.
    if (destroying_)
        return;
    // Cleared first so that a version page, or a view with no reader, never keeps an earlier
    // listing's true value.
    host_.set_page_recognised(false);
    const ViewMode view = host_.view_mode();
    if (view == ViewMode::Search)
        host_.read_version_page(*this, from_server);
    else if (view == ViewMode::Favourites || view == ViewMode::PriceDrops)
        host_.set_page_recognised(host_.run_listing(*this, from_server));
    host_.close_frmsc();
}

void Tfrmsc::FormClose()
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
