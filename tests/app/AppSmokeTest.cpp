/*
 * Checks that the build's version text is not empty.
 */
#include "BuildConfig.h"

#include <gtest/gtest.h>

#include <QString>

TEST(BuildConfig, CarriesAVersion)
{
    EXPECT_FALSE(QString::fromUtf8(BuildConfig::version).isEmpty());
}
