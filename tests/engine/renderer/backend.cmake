# The GL backend and the configuration store, against a real context (Mesa under Xvfb).
lornfell_add_gtest(test_engine_renderer_backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_draw_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/backend_objects_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/configuration_test.cpp
  LIBS lornfell::renderer lornfell::base
  LABELS window
  TIMEOUT 120)
