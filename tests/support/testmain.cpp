// GoogleTest main for suites that need a QApplication. The widget suites run on the offscreen
// platform unless the environment names another (the hook suites ask for xcb under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "player/startup.h"
#include "vcl/application.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TQuorvelApplication app(argc, argv);
  InitApplicationLook();
  return RUN_ALL_TESTS();
}
