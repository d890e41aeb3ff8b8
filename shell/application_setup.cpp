#include "application_setup.h"

#include "error_report.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace hh {

void prepare_application(QApplication& app)
{
    app.setApplicationName(QStringLiteral("hhbj"));
    install_error_report();
    // The designed faces are Windows fonts; the Song and Kai faces from Debian stand in.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL UKai CN"));

    // The toolkit's own texts (确定, 取消) in Chinese, like the rest of the window.
    auto* toolkit = new QTranslator(&app);
    if (toolkit->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(toolkit);
}

} // namespace hh
