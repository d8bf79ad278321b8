# The GL view on a real X display (label window: needs DISPLAY, see
# scripts/with-display.sh).
lornfell_add_gtest(test_engine_app_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
# Whole frames of the director drawn into a real window and read back.
lornfell_add_gtest(test_engine_app_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
# The run loop sleeping while nothing changes, woken by timers and by work
# other threads queue.
lornfell_add_gtest(test_engine_app_run_loop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_loop_test.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
