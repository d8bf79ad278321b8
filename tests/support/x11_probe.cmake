# Looking at windows and feeding input on the X display (window tests).
find_package(X11 REQUIRED)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
target_link_libraries(lornfell_test_display PUBLIC X11::X11 PkgConfig::XTST)
