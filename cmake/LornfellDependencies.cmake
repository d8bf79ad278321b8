# Every third-party library comes from the system (Debian -dev packages).
# What only one operating system uses (X11, Fontconfig, XTest) is found where
# it is used: the platform folders that need it, and the tests that drive X.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)

pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# uthash is a header-only package.
find_path(UTHASH_INCLUDE_DIR uthash.h REQUIRED)
add_library(lornfell_uthash INTERFACE)
target_include_directories(lornfell_uthash SYSTEM INTERFACE ${UTHASH_INCLUDE_DIR})

if(LORNFELL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
