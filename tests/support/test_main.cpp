// Every suite runs with HOME pointed at a fresh temporary folder, set before anything reads the
// configuration, so no test ever touches the real data directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.hpp"

int main(int argc, char** argv) {
    zbl::test::TempDir home;
#ifdef _WIN32
    _putenv_s("HOME", home.path().string().c_str());
    _putenv_s("USERPROFILE", home.path().string().c_str());
    _putenv_s("ZBL_API_BASE_URL", "");
    _putenv_s("ZBL_SIMULATE_UPLOAD", "");
#else
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("ZBL_API_BASE_URL");
    unsetenv("ZBL_SIMULATE_UPLOAD");
#endif
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
