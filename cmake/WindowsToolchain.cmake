# What the two Windows toolchain files share: Debian's MinGW-w64 cross
# compilers for LORNFELL_WINDOWS_TRIPLE, and the third-party libraries from the
# prefix scripts/windows/deps.sh builds for that target.
#
# The prefix comes from the cache variable LORNFELL_WINDOWS_PREFIX (the
# presets fill it from $LORNFELL_WINDOWS_X64_PREFIX / _X86_PREFIX); when that
# is empty, from the file deps.sh writes beside its prefixes naming the last
# one it completed for the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LORNFELL_WINDOWS_PROCESSOR})

# The -posix compilers: the default (-win32) ones have no std::thread.
set(CMAKE_C_COMPILER ${LORNFELL_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LORNFELL_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LORNFELL_WINDOWS_TRIPLE}-windres)

# try_compile projects read this file again; they get the prefix passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LORNFELL_WINDOWS_PREFIX)
if(NOT LORNFELL_WINDOWS_PREFIX)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_lornfell_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(_lornfell_cache "$ENV{HOME}/.cache")
  endif()
  set(_lornfell_pointer "${_lornfell_cache}/lornfell/windows/${LORNFELL_WINDOWS_TRIPLE}.prefix")
  if(EXISTS "${_lornfell_pointer}")
    file(STRINGS "${_lornfell_pointer}" _lornfell_prefix LIMIT_COUNT 1)
    set(LORNFELL_WINDOWS_PREFIX "${_lornfell_prefix}" CACHE PATH
      "Prefix holding the third-party libraries for Windows (scripts/windows/deps.sh prints it)" FORCE)
  endif()
endif()
if(NOT LORNFELL_WINDOWS_PREFIX OR NOT IS_DIRECTORY "${LORNFELL_WINDOWS_PREFIX}/lib")
  message(FATAL_ERROR "No third-party prefix for ${LORNFELL_WINDOWS_TRIPLE} "
    "(LORNFELL_WINDOWS_PREFIX='${LORNFELL_WINDOWS_PREFIX}'): run "
    "scripts/windows/deps.sh ${LORNFELL_WINDOWS_TRIPLE} and pass the prefix it prints")
endif()

# Libraries, headers and packages from the prefix (and the compiler's own
# runtime under /usr/<triple>); programs always from the build machine.
set(CMAKE_FIND_ROOT_PATH "${LORNFELL_WINDOWS_PREFIX}" /usr/${LORNFELL_WINDOWS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's .pc files and nothing of the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${LORNFELL_WINDOWS_PREFIX}/lib/pkgconfig:${LORNFELL_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static through and through: the programs import only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
