// The tests' private Xvfb keeps the server it names: a server whose
// announcement of its number is read only in part ends itself, and another
// test's server may then take the number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "xvfb.h"

#ifndef ANNOUNCING_XVFB_DIR
#error ANNOUNCING_XVFB_DIR names the directory of the Xvfb that announces its number slowly
#endif

namespace {

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PrivateXvfb, KeepsItsServerWhenTheNumberAndItsNewlineComeApart) {
    const std::string announcement = ::testing::TempDir() + "xvfb-announcement-" + std::to_string(getpid());
    std::remove(announcement.c_str());
    setenv("XVFB_ANNOUNCEMENT", announcement.c_str(), 1);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (std::string(ANNOUNCING_XVFB_DIR) + ":" + path).c_str(), 1);
    PrivateXvfb xvfb;
    setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start";
    // The wait only guards against a server that never says.
    std::string outcome;
    for (int i = 0; i < 1200 && outcome.empty(); ++i) {
        outcome = fileText(announcement);
        if (outcome.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(outcome, "whole\n") << "the pipe was closed before the newline";
    EXPECT_TRUE(xvfb.answers()) << xvfb.display << " no longer answers";
    std::remove(announcement.c_str());
}

}  // namespace
