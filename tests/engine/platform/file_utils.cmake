# The file-system service on real temporary folders.
lornfell_add_gtest(test_file_utils
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_utils_test.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)

# The service used from several threads at once, and its asynchronous forms.
lornfell_add_gtest(test_file_utils_threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_utils_threads_test.cpp
  LIBS lornfell::2d
  LABELS unit threads
  NO_DISPLAY
  TIMEOUT 120)
