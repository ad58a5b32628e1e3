#include "startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyle>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// The test main prepares the application as the program does; these are the
// effects the window and the engine rely on.
TEST(Startup, PreparesLocaleStyleStoreNamesAndFont) {
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    snprintf(text, sizeof text, "%.3f", 1.5);
    EXPECT_STREQ(text, "1.500");

    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("korvane"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("ZEMui"));

    for (const char *name : {":/DefaultImage.png", ":/HourGlass.png", ":/VAGRounded-Light.ttf"})
        EXPECT_TRUE(QFile::exists(QLatin1String(name))) << name;
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("VAGRounded-Light")));

    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), QStringLiteral("VAGRounded-Light"));
    EXPECT_EQ(font.pointSizeF(), 10.5);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    // The font actually drawn is the embedded one, not a fallback.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("VAGRounded-Light"));
}

} // namespace
