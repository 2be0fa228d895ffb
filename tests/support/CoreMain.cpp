#include <QCoreApplication>
#include <gtest/gtest.h>

// Test entry for everything below the widgets: a plain event loop, no display.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
