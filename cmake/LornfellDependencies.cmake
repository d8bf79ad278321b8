# Every third-party library comes from the system (Debian -dev packages) on
# Linux, and on Windows from the prefix scripts/windows/deps.sh builds (the
# toolchain files point every find at it). What only one operating system uses
# (X11, Fontconfig, XTest) is found where it is used: the platform folders
# that need it, and the tests that drive X.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
if(WIN32)
  # The prefix holds static libraries only; each find below must take them.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(ZLIB_USE_STATIC_LIBS TRUE)
endif()
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)

# pkg_check_modules' targets carry what a shared library needs; a static one
# also needs its own dependencies (Libs.private, Requires.private), in order.
macro(lornfell_pkg_module prefix module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  if(WIN32)
    set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES ${${prefix}_STATIC_LDFLAGS})
  endif()
endmacro()
lornfell_pkg_module(GLFW3 glfw3)
lornfell_pkg_module(GLEW glew)
lornfell_pkg_module(MINIZIP minizip)
lornfell_pkg_module(WEBP libwebp)
lornfell_pkg_module(TINYXML tinyxml)
lornfell_pkg_module(TINYXML2 tinyxml2)
lornfell_pkg_module(PUGIXML pugixml)
lornfell_pkg_module(XXHASH libxxhash)

if(WIN32)
  # Headers of static libraries must not ask for DLL imports; the prefix's
  # CMake and pkg-config files do not all say so.
  set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
  set_property(TARGET PkgConfig::GLEW APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS GLEW_STATIC)
  # What the static libraries call in each other and in Windows, which the
  # find modules do not add: FreeType's PNG glyphs (libpng, zlib), and the
  # system libraries OpenSSL's Windows configuration names (the libcrypto
  # deps.sh builds calls none of them; a fuller one would).
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG ZLIB::ZLIB)
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 gdi32 crypt32)
endif()

# uthash is a header-only package.
find_path(UTHASH_INCLUDE_DIR uthash.h REQUIRED)
add_library(lornfell_uthash INTERFACE)
target_include_directories(lornfell_uthash SYSTEM INTERFACE ${UTHASH_INCLUDE_DIR})

if(LORNFELL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
