#include "tests/fakes/SanitizerOptions.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Headless tests: a core application object, so that Qt's event loop, timers and processes work.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
