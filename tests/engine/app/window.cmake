# The GL view on a real X display (label window: needs DISPLAY, see
# scripts/with-display.sh).
lornfell_add_gtest(test_engine_app_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
