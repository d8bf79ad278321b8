# The file-system service on real temporary folders.
lornfell_add_gtest(test_file_utils
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_utils_test.cpp
  LIBS lornfell::engine GTest::gtest_main
  LABELS unit
  TIMEOUT 60)
