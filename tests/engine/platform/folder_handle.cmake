# The platform's folder and file handles on real folders, links and a tmpfs.
lornfell_add_gtest(test_platform_folder_handle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_handle_test.cpp
  LIBS lornfell_platform
  LABELS unit
  TIMEOUT 60)
