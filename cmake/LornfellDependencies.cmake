# Every third-party library comes from the system (Debian -dev packages) on
# Linux, and on Windows from the prefix scripts/deps.sh builds (the toolchain
# files point every find at it). The ship preset takes them on Linux from the
# same script's Linux prefix, statically, so the launcher folder needs only a
# desktop's base libraries. What only one operating system uses (X11,
# Fontconfig, XTest) is found where it is used: the platform folders that
# need it, and the tests that drive X.
option(LORNFELL_STATIC_THIRD_PARTY
  "Linux: link the third-party libraries statically from LORNFELL_THIRD_PARTY_PREFIX (scripts/deps.sh x86_64-linux-gnu)" OFF)
set(lornfell_static_third_party FALSE)
if(WIN32)
  set(lornfell_static_third_party TRUE)
elseif(LORNFELL_STATIC_THIRD_PARTY)
  set(lornfell_static_third_party TRUE)
  # The prefix from the cache variable (the ship preset fills it from
  # $LORNFELL_LINUX_PREFIX), else from the pointer deps.sh leaves beside its
  # prefixes naming the last one it completed.
  if(NOT LORNFELL_THIRD_PARTY_PREFIX)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(lornfell_cache "$ENV{XDG_CACHE_HOME}")
    else()
      set(lornfell_cache "$ENV{HOME}/.cache")
    endif()
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE lornfell_triple OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(lornfell_pointer "${lornfell_cache}/lornfell/linux/${lornfell_triple}.prefix")
    if(EXISTS "${lornfell_pointer}")
      file(STRINGS "${lornfell_pointer}" lornfell_prefix LIMIT_COUNT 1)
      set(LORNFELL_THIRD_PARTY_PREFIX "${lornfell_prefix}" CACHE PATH
        "Prefix holding the static third-party libraries (scripts/deps.sh prints it)" FORCE)
    endif()
  endif()
  if(NOT LORNFELL_THIRD_PARTY_PREFIX OR NOT EXISTS "${LORNFELL_THIRD_PARTY_PREFIX}/.lornfell/complete")
    message(FATAL_ERROR "No complete third-party prefix (LORNFELL_THIRD_PARTY_PREFIX='${LORNFELL_THIRD_PARTY_PREFIX}'): "
      "run scripts/deps.sh x86_64-linux-gnu and pass the prefix it prints")
  endif()
  message(STATUS "Lornfell third-party libraries (static) from ${LORNFELL_THIRD_PARTY_PREFIX}")
  # The prefix first, and static archives only while its libraries are
  # found; the desktop's own libraries (X11, GL, fontconfig) are found later,
  # shared, where they are used.
  list(PREPEND CMAKE_PREFIX_PATH "${LORNFELL_THIRD_PARTY_PREFIX}")
  set(OPENSSL_ROOT_DIR "${LORNFELL_THIRD_PARTY_PREFIX}")
  set(ENV{PKG_CONFIG_PATH} "${LORNFELL_THIRD_PARTY_PREFIX}/lib/pkgconfig")
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
if(lornfell_static_third_party)
  # The prefix holds static libraries only; each find below must take them.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(ZLIB_USE_STATIC_LIBS TRUE)
endif()
if(LORNFELL_STATIC_THIRD_PARTY AND NOT WIN32)
  set(lornfell_library_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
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
  if(lornfell_static_third_party)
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
elseif(lornfell_static_third_party)
  set_property(TARGET PkgConfig::GLEW APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS GLEW_STATIC)
  set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG ZLIB::ZLIB)
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${CMAKE_DL_LIBS} Threads::Threads)
endif()

# uthash is a header-only package.
find_path(UTHASH_INCLUDE_DIR uthash.h REQUIRED)
add_library(lornfell_uthash INTERFACE)
target_include_directories(lornfell_uthash SYSTEM INTERFACE ${UTHASH_INCLUDE_DIR})

if(LORNFELL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

if(LORNFELL_STATIC_THIRD_PARTY AND NOT WIN32)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${lornfell_library_suffixes})
  # A library found outside the prefix would be linked from the system and
  # be needed on the player's machine: refused here rather than shipped.
  set(lornfell_found ${ZLIB_LIBRARIES} ${PNG_LIBRARY} ${JPEG_LIBRARIES} ${FREETYPE_LIBRARY} ${OPENSSL_CRYPTO_LIBRARY}
    ${UTHASH_INCLUDE_DIR})
  get_target_property(lornfell_curl CURL::libcurl LOCATION)
  list(APPEND lornfell_found ${lornfell_curl})
  foreach(module GLFW3 GLEW MINIZIP WEBP TINYXML TINYXML2 PUGIXML XXHASH)
    list(APPEND lornfell_found ${${module}_LINK_LIBRARIES})
  endforeach()
  foreach(found IN LISTS lornfell_found)
    # Bare names are the desktop's own libraries (GLEW's -lGL), linked shared.
    if(NOT IS_ABSOLUTE "${found}")
      continue()
    endif()
    cmake_path(IS_PREFIX LORNFELL_THIRD_PARTY_PREFIX "${found}" NORMALIZE lornfell_inside)
    if(NOT lornfell_inside)
      message(FATAL_ERROR "'${found}' is not from the third-party prefix ${LORNFELL_THIRD_PARTY_PREFIX}: "
        "the shipped launcher would need it on the player's machine")
    endif()
  endforeach()
  # The C++ runtime goes into the executable too: a player's libstdc++ may be
  # older than the compiler's.
  add_link_options(-static-libstdc++ -static-libgcc)
endif()
