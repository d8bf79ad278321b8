# The Windows launcher under Wine, driven from this machine with the same
# fixtures as the Linux launcher's tests (nginx, the X display, XTest). Needs
# a Windows build (cmake --preset windows-x64 and its launcher and
# test-programs targets) named by LORNFELL_WINDOWS_BUILD_DIR; scripts/test.sh
# makes one and passes it.
set(LORNFELL_WINDOWS_BUILD_DIR "" CACHE PATH
  "A Windows build folder (build/windows-x64) whose launcher the Wine tests run; empty: no Wine tests")
if(NOT WIN32 AND LORNFELL_WINDOWS_BUILD_DIR)
  lornfell_add_gtest(test_wine_launcher
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wine_launcher_test.cpp ${CMAKE_SOURCE_DIR}/tests/launcher/LauncherProcess.cpp
      ${CMAKE_SOURCE_DIR}/tests/launcher/UpdateSigning.cpp
    LABELS "wine;e2e;window;network"
    TIMEOUT 600)
endif()
