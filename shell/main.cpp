// Program entry of the client.
#include "application_setup.h"
#include "error_report.h"
#include "main_window.h"

#include "platform/font_config_warm_up.h"
#include "platform/guarded.h"

int main(int argc, char** argv)
{
    hh::FontConfigWarmUp fonts;
    hh::HhbjApplication app(argc, argv);
    hh::prepare_application(app);
    fonts.wait();

    // A window that cannot be made (no database) is reported, and the program ends.
    std::unique_ptr<hh::MainWindow> window;
    if (!hh::guarded([&] { window = std::make_unique<hh::MainWindow>(); }))
        return 1;
    window->setAttribute(Qt::WA_QuitOnClose);
    window->show();
    return app.exec();
}
