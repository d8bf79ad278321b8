# 64-bit Windows (x86_64-w64-mingw32); the programs run here under wine64.
set(LORNFELL_WINDOWS_TRIPLE x86_64-w64-mingw32)
set(LORNFELL_WINDOWS_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake)
# A cache entry, so a build that must not start Wine (the third-party
# libraries' own checks) can pass -DCMAKE_CROSSCOMPILING_EMULATOR= instead.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64 CACHE FILEPATH "Runs the Windows programs on this machine")
