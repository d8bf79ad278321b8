# Nodes, sprites, progress timers, menus and labels run by the director in
# whole frames behind a headless view, against the null render device: what
# they are and what each frame would draw, with no display (unit). What they
# look like is read back from real windows in the window-labelled tests.
lornfell_add_gtest(test_engine_2d_headless
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nodes_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sprite_headless_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_headless_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/label_headless_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/redraw_headless_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FontTestFiles.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/renderer/ImageTestFiles.cpp
  LIBS lornfell::engine
  LABELS unit
  TIMEOUT 120)
