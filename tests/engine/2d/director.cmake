# The director without a window.
lornfell_add_gtest(test_engine_2d_director
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/director_test.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 60)
