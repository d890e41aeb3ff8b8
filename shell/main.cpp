// Program entry of the client.
#include "error_report.h"
#include "message_box.h"
#include "tfrmhhbj.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    hh::HhbjApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("hhbj"));
    // The designed faces are Windows fonts; the Song and Kai faces from Debian stand in.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));

    // The toolkit's own texts (确定, 取消) in Chinese, like the rest of the window.
    QTranslator toolkit;
    if (toolkit.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&toolkit);

    std::unique_ptr<hh::Tfrmhhbj> window;
    try {
        window = std::make_unique<hh::Tfrmhhbj>();
    } catch (...) {
        hh::report_current_exception();
        return 1;
    }
    window->setAttribute(Qt::WA_QuitOnClose);
    window->show();
    return app.exec();
}
