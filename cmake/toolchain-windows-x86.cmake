# 32-bit Windows (i686-w64-mingw32): built and linked only, because the
# machines that build it run no 32-bit code (no emulator).
set(LORNFELL_WINDOWS_TRIPLE i686-w64-mingw32)
set(LORNFELL_WINDOWS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
