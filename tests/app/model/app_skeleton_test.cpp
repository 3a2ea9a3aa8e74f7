#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "model/app_version.h"

// The application's tests run inside one QApplication with a fixed locale.
TEST(AppTestHarness, RunsInsideAnApplicationWithTheFixedLocale) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_STREQ(varneth::kApplicationName, "Varneth");
}
