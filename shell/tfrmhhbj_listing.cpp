// The pages that complete in hidden windows: the account request, the version page,
// and the favourites and price-drop listings.
#include "tfrmhhbj.h"

#include "favourites/listing.h"
#include "favourites/tfrmsc.h"
#include "platform/page_holder.h"
#include "settings/service_address.h"
#include "settings/settings_row.h"
#include "views/favourites_model.h"

namespace hh {

void Tfrmhhbj::request_account()
{
    wbwebb->text().clear();
    // The random-user page goes through wbwebb, so it completes through the same document-complete
    // handler as a search page.
    wbwebb->navigate(address::random_user(settings.service_host()));
}

// Each call makes a new form, and frmsc then points only at that form, so close_frmsc reaches just
// the newest one.
Tfrmsc* Tfrmhhbj::new_frmsc()
{
    HttpOptions options;
    options.connect_timeout_s = settings.connect_timeout_s();
    options.stall_timeout_s = settings.stall_timeout_s();
    auto* form = new Tfrmsc(*this, options, this);
    frmsc = form;
    return form;
}

void Tfrmhhbj::request_version_page()
{
    Tfrmsc* form = new_frmsc();
    form->Memo1().clear();
    form->WebBrowser1->navigate(address::version_page(settings.version_host(), session.ver_text));
}

void Tfrmhhbj::btn2Click()
{
    start_listing(false);
}

void Tfrmhhbj::btn3Click()
{
    start_listing(true);
}

void Tfrmhhbj::start_listing(bool price_drops)
{
    session.view_mode = price_drops ? ViewMode::PriceDrops : ViewMode::Favourites;
    show_view(pan02);
    // Favourites turn off btn2 and price drops turn off btn3, which is the button of the view now
    // shown.
    set_tool_buttons(true, price_drops, !price_drops);
    set_status(price_drops ? QStringLiteral("当前操作: 商品降价通知") : QStringLiteral("当前操作: 商品收藏夹"));
    Tfrmsc* form = new_frmsc();
    // The listing is begun before the form requests its page, so it is ready when run_listing
    // reads the reply.
    listing->begin(price_drops);
    form->Memo1().clear();
    form->WebBrowser1->navigate(
        address::my_favourites(settings.service_host(), session.acct_user, session.acct_pass, price_drops));
}

void Tfrmhhbj::read_version_page(Tfrmsc& form, bool from_server)
{
    settings_row->read_version_page(form.Memo1(), from_server);
}

bool Tfrmhhbj::run_listing(Tfrmsc& form, bool from_server)
{
    // The view mode set by start_listing selects the price-drop reading, and the returned flag
    // tells the form whether the page was recognised.
    const ListingResult result = listing->read(form.Memo1(), from_server, session.view_mode == ViewMode::PriceDrops);
    if (result.colour_columns)
        DataSource2->set_column_colours();
    return result.recognised;
}

void Tfrmhhbj::close_frmsc()
{
    if (frmsc)
        frmsc->FormClose();
}

} // namespace hh
