// The start-up bench's reference: a bare Qt window of the main window's size. Prints the
// monotonic clock at its first paint, in nanoseconds, and ends.
#include "bench/first_paint_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    hh::bench::FirstPaintWindow window;
    window.show();
    return app.exec();
}
