# The launcher's log file, also written from several threads at once.
lornfell_add_gtest(test_launcher_log
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_log_test.cpp
  LIBS lornfell::launcher_log
  LABELS unit threads
  NO_DISPLAY
  TIMEOUT 60)
