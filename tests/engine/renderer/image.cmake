# Image decoding on real files made by ImageMagick, cjpeg, cwebp and gzip, and
# the pixel-format conversions. No GL.
lornfell_add_gtest(test_image
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pixel_converter_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImageTestFiles.cpp
  LIBS lornfell::engine ZLIB::ZLIB
  LABELS unit
  TIMEOUT 120)
