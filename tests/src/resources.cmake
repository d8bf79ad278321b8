# The pictures the launcher ships: the 2x set agrees with the 1x set, in the
# tree and in the built launcher folder.
lornfell_add_gtest(test_src_resources
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp
  LIBS lornfell::engine
  LABELS unit
  NO_DISPLAY
  TIMEOUT 60)
add_dependencies(test_src_resources lornfell_resources)
