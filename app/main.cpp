#include "startup.h"
#include "window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    vPrepareApplication();
    // Destroyed when the event loop ends, before the application: that saves
    // the settings.
    Window window(nullptr);
    window.show();
    return application.exec();
}
