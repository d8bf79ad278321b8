# Sprites and progress timers drawn by the director into a real window (label
# window: needs DISPLAY, see scripts/with-display.sh), over pictures made by
# ImageMagick's convert during the run.
lornfell_add_gtest(test_engine_2d_sprite
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/progress_timer_test.cpp
          ${CMAKE_SOURCE_DIR}/tests/engine/renderer/ImageTestFiles.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)
