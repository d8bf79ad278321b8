# The renderer's command pipeline against a real context (Mesa under Xvfb).
lornfell_add_gtest(test_engine_renderer_renderer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_test.cpp
  LIBS lornfell::renderer lornfell::base
  LABELS window
  TIMEOUT 120)
