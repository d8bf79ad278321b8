# Looking at windows and feeding input on the X display (window tests).
target_link_libraries(lornfell_test_support PUBLIC X11::X11 PkgConfig::XTST)
