# The package manager end to end against nginx: download, digest check,
# extraction on its own thread, results on the main thread.
lornfell_add_gtest(test_package_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_manager_test.cpp
  LIBS lornfell::installer
  LABELS "network;threads"
  NO_DISPLAY
  TIMEOUT 120)
