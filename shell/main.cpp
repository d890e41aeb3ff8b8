// Program entry of the client.
#include "error_report.h"
#include "main_window.h"

#include "platform/guarded.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    hh::HhbjApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("hhbj"));
    hh::install_error_report();
    // The designed faces are Windows fonts; the Song and Kai faces from Debian stand in.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));

    // The toolkit's own texts (确定, 取消) in Chinese, like the rest of the window.
    QTranslator toolkit;
    if (toolkit.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&toolkit);

    // A window that cannot be made (no database) is reported, and the program ends.
    std::unique_ptr<hh::MainWindow> window;
    if (!hh::guarded([&] { window = std::make_unique<hh::MainWindow>(); }))
        return 1;
    window->setAttribute(Qt::WA_QuitOnClose);
    window->show();
    return app.exec();
}
