# The renderer's command pipeline against a real context (Mesa under Xvfb).
lornfell_add_gtest(test_engine_renderer_renderer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_test.cpp
  LIBS lornfell::renderer lornfell::base
  LABELS window
  TIMEOUT 120)

# The same pipeline against the null render device: counters, batching and
# materials from the recorded draws (unit: no display).
lornfell_add_gtest(test_engine_renderer_null
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_null_test.cpp
  LIBS lornfell::renderer lornfell::base
  LABELS unit
  TIMEOUT 60)
