# Textures and the texture cache against a real GL context (Mesa under Xvfb).
lornfell_add_gtest(test_texture
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/texture_cache_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageTestFiles.cpp
  LIBS lornfell::engine
  LABELS window
  TIMEOUT 120)

# The cache's loader thread against the main thread, without GL; also run
# under ThreadSanitizer.
lornfell_add_gtest(test_texture_cache_threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/texture_cache_threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageTestFiles.cpp
  LIBS lornfell::renderer
  LABELS unit threads
  NO_DISPLAY
  TIMEOUT 120)
