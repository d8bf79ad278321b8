# The rotating log file (several threads at once), the instance lock, and
# standard output on real pipes.
lornfell_add_gtest(test_platform_log_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/standard_stream_test.cpp
  LIBS lornfell::platform
  LABELS unit threads
  NO_DISPLAY
  TIMEOUT 60)
