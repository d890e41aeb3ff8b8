// The main window's way to the search results: the tool bar's button and the start page's
// search. The results view runs the search itself.
#include "main_window.h"

#include "results_view.h"
#include "start_page.h"

#include <QLineEdit>

namespace hh {

void MainWindow::on_search_view_clicked()
{
    show_view(View::Results);
    enable_view_buttons(false, true, true);
    results_view().show_again();
}

void MainWindow::on_start_search_clicked()
{
    results_view().word_edit()->setText(start_page_->word_edit()->text());
    show_view(View::Results);
    enable_view_buttons(false, true, true);
    results_view().search();
}

} // namespace hh
