# The launcher's file utility on real temporary folders.
lornfell_add_gtest(test_file_util
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_util_test.cpp
  LIBS lornfell::utils
  LABELS unit
  TIMEOUT 60)
