#include "startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <clocale>

// The resources are compiled into the window's static library; naming them
// here keeps the linker from dropping them.
static void vRegisterResources()
{
    Q_INIT_RESOURCE(resources);
}

void vPrepareApplication()
{
    // Files and the command-line text are written with a decimal point,
    // whatever the user's locale says.
    setlocale(LC_NUMERIC, "C");
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setOrganizationName(QStringLiteral("korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEMui"));
    vRegisterResources();
    QFontDatabase::addApplicationFont(QStringLiteral(":/VAGRounded-Light.ttf"));
    // The size at which every text of the form fits its widget in the
    // embedded face; the form's geometry stays as it was drawn.
    QFont font(QStringLiteral("VAGRounded-Light"));
    font.setPointSizeF(kApplicationFontPointSize);
    QApplication::setFont(font);
}
