# The test servers and the HTTP downloader. They talk to real servers on
# 127.0.0.1 and run threads, so ThreadSanitizer runs them too.
lornfell_add_gtest(test_servers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_servers_test.cpp
  LIBS CURL::libcurl
  LABELS network threads
  NO_DISPLAY
  TIMEOUT 60)

# The low-speed tests use a one-second window; the slowest case takes a few seconds.
lornfell_add_gtest(downloader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/downloader_faults_test.cpp
  LIBS lornfell::network lornfell::2d CURL::libcurl
  LABELS network threads
  NO_DISPLAY
  TIMEOUT 90)
