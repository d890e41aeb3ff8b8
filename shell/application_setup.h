#pragma once
// What the client sets up on its application before the window is made: the error
// report, the stand-in fonts and the toolkit's texts in Chinese. The start-up bench
// calls the same, so what it times is what the program does.
#include <QApplication>

namespace hh {

void prepare_application(QApplication& app);

} // namespace hh
