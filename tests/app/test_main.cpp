// The window tests need one QApplication for the whole run, so this file
// replaces gtest_main. They run headless: offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
