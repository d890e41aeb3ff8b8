// The start-up bench's second reference: a bare window of the main window's size showing
// only the start page's 48 hot keywords, in the start page's face and size, with the
// application set up as the client sets it up. No pictures, no skin, no database: what
// laying out and drawing the page's Chinese text costs on its own. Prints the monotonic
// clock at its first paint, in nanoseconds, and ends.
#include "bench/first_paint_window.h"
#include "platform/font_config_warm_up.h"
#include "shell/application_setup.h"
#include "shell/error_report.h"
#include "shell/hot_words.h"

#include <QLabel>

int main(int argc, char** argv)
{
    hh::FontConfigWarmUp fonts;
    hh::HhbjApplication app(argc, argv);
    hh::prepare_application(app);
    fonts.wait();
    hh::bench::FirstPaintWindow window;
    QFont face(QStringLiteral("宋体"));
    face.setPixelSize(15);
    face.setUnderline(true);
    for (int r = 0; r < hh::kHotWordRows; ++r) {
        for (int c = 0; c < hh::kHotWordColumns; ++c) {
            auto* label = new QLabel(QString::fromUtf8(hh::kHotWords[r][c]), &window);
            label->setFont(face);
            label->move(25 + 100 * c, 123 + 40 * r);
            label->adjustSize();
        }
    }
    window.show();
    return app.exec();
}
